// The build tag printed after both engines' banners.
#pragma once

namespace runtime {

// The text after the version in the banner line, e.g. " (portable build 1.0)".
const char* build_tag();

}  // namespace runtime
