/*
 * Builds, copies, reverses, frees and prints rings of seven-word knots. A segment's data is split
 * between the outgoing side of one knot and the incoming side of the next, so copying and printing
 * work on neighbouring pairs. Walks end on returning to the starting knot, which is why each new
 * ring is closed before it is handed back. reverse_path also leaves a result in the shared paths
 * state, which the next reversal overwrites.
 */
#include "fontengine/paths.h"

#include "fontengine/elementary_functions.h"
#include "fontengine/strings/paths.h"
#include "fontengine/print.h"

namespace vl {

PathsState paths;

void init_paths() { paths = PathsState{}; }

Pointer new_knot() {
  const Pointer p = alloc_node(KNOT_SIZE);
  // Zeroed types read as KNOT_ENDPOINT on both sides, so callers must set the types they need.
  for (int32_t k = 0; k < KNOT_SIZE; ++k) mem_word(p + k) = MemoryWord{};
  return p;
}

Pointer clone_knot(Pointer p) {
  const Pointer q = alloc_node(KNOT_SIZE);
  // The link word is copied too: until relinked, the copy points to the original's successor.
  for (int32_t k = 0; k < KNOT_SIZE; ++k) mem_word(q + k) = mem_word(p + k);
  return q;
}

Pointer clone_path(Pointer p) {
  const Pointer head = clone_knot(p);
  Pointer tail = head;
  for (Pointer s = link(p); s != p; s = link(s)) {
    const Pointer t = clone_knot(s);
    set_link(tail, t);
    tail = t;
  }
  // Closes the ring; for a single knot, this links the copy to itself.
  set_link(tail, head);
  return head;
}

namespace {

// A copy of knot p with its two sides exchanged.
Pointer reversed_knot(Pointer p) {
  const Pointer q = clone_knot(p);
  // Read from p, not q, because q's fields are being overwritten. Curls, directions and tensions
  // share these words, so they change sides as well.
  set_in_type(q, out_type(p));
  set_out_type(q, in_type(p));
  set_in_x(q, out_x(p));
  set_in_y(q, out_y(p));
  set_out_x(q, in_x(p));
  set_out_y(q, in_y(p));
  return q;
}

}  // namespace

Pointer reverse_path(Pointer p) {
  // The copies are linked in the opposite order: the copy of a knot points to the copy of its
  // predecessor.
  const Pointer head = reversed_knot(p);
  Pointer newer = head;   // copy of the knot walked last
  Pointer s = link(p);
  Pointer last = p;
  while (s != p) {
    const Pointer q = reversed_knot(s);
    set_link(q, newer);
    newer = q;
    last = s;
    s = link(s);
  }
  // For a ring A, B, C the copies now run A, C, B and back to A.
  set_link(head, newer);
  paths.reverse_tail = last;
  return head;
}

void release_path(Pointer p) {
  Pointer s = p;
  do {
    // The link must be read before the node is released.
    const Pointer next = link(s);
    release_node(s, KNOT_SIZE);
    s = next;
  } while (s != p && s != NULL_POINTER);
}

namespace {

void put_direction(Angle20 direction) {
  sin_cos_of(direction);
  put_char('{');
  put_fixed(elementary_functions.last_cos);
  put_char(',');
  put_fixed(elementary_functions.last_sin);
  put_char('}');
}

void put_curl(Fixed16 curl) {
  put_string(msg::CURVE_BEND_OPEN);
  put_fixed(curl);
  put_char('}');
}

void put_tension(Fixed16 t) {
  // A negative tension marks a minimum: -49152 prints the minimum wording, then 0.75.
  if (t < 0) put_string(msg::CURVE_MINIMUM);
  put_fixed(t < 0 ? static_cast<Fixed16>(-static_cast<int64_t>(t)) : t);
}

}  // namespace

void trace_path(Pointer h, StrNumber s, bool new_line) {
  open_trace_headed(msg::CURVE_HEADING, s, new_line);
  end_line();
  put_path(h);
  close_trace(true);
}

void put_path(Pointer h) {
  Pointer p = h;
  do {
    const Pointer q = link(p);
    if (p == NULL_POINTER || q == NULL_POINTER) {
      put_new_line();
      put_string(msg::CURVE_MISSING_LINK);
      return;
    }
    put_pair(knot_x(p), knot_y(p));
    switch (out_type(p)) {
      // An open path finishes here, at its last knot.
      case KNOT_ENDPOINT:
        if (in_type(p) == KNOT_OPEN) put_string(msg::CURVE_IMPOSSIBLE);
        if (q != h) put_string(msg::CURVE_ENDS_EARLY);
        return;
      case KNOT_EXPLICIT:
        put_string(msg::CURVE_THEN_HANDLES);
        put_pair(out_x(p), out_y(p));
        put_string(msg::CURVE_AND);
        put_pair(in_x(q), in_y(q));
        if (in_type(q) != KNOT_EXPLICIT) put_string(msg::CURVE_IMPOSSIBLE);
        break;
      case KNOT_OPEN:
        if (in_type(p) != KNOT_EXPLICIT && in_type(p) != KNOT_OPEN)
          put_string(msg::CURVE_IMPOSSIBLE);
        break;
      case KNOT_CURL:
        put_curl(out_curl(p));
        break;
      case KNOT_GIVEN:
        put_direction(out_x(p));
        break;
      default:
        put_string(msg::CURVE_IMPOSSIBLE);
        break;
    }
    // On an explicit side the tension word holds a control coordinate instead.
    if (out_type(p) != KNOT_EXPLICIT) {
      if (in_type(q) <= KNOT_EXPLICIT) {
        put_string(msg::CURVE_IMPOSSIBLE);
      } else if (out_tension(p) != FIXED_ONE || in_tension(q) != FIXED_ONE) {
        put_string(msg::CURVE_TIGHTNESS);
        put_tension(out_tension(p));
        if (out_tension(p) != in_tension(q)) {
          put_string(msg::CURVE_AND);
          put_tension(in_tension(q));
        }
      }
    }
    p = q;
    // Skipped only on coming back to the start of an open path.
    if (p != h || in_type(h) != KNOT_ENDPOINT) {
      put_new_line();
      put_string(msg::CURVE_NEW_SEGMENT);
      if (in_type(p) == KNOT_GIVEN) {
        put_direction(in_x(p));
      } else if (in_type(p) == KNOT_CURL) {
        put_curl(in_curl(p));
      }
    }
  } while (p != h);
  if (in_type(h) != KNOT_ENDPOINT) put_string(msg::CURVE_CLOSED);
}

}  // namespace vl
