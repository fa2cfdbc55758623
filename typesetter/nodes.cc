// Making, sharing, copying and freeing nodes.
#include "typesetter/nodes.h"

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/strings/nodes.h"

namespace zav {

namespace {

Pointer new_node(int32_t size, int kind, int sub) {
  const Pointer p = alloc_node(size);
  set_type(p, kind);
  set_subtype(p, sub);
  return p;
}

// Copies the words of node p into a new block of the same size.
Pointer copy_words(Pointer p, int32_t size) {
  const Pointer r = alloc_node(size);
  for (int32_t k = 0; k < size; ++k) memory.words[r + k] = memory.words[p + k];
  return r;
}

bool field_holds_list(Pointer q) {
  return field_kind(q) == FIELD_SUB_BOX || field_kind(q) == FIELD_SUB_LIST;
}

void release_field(Pointer q) {
  if (field_holds_list(q)) release_node_list(field_list(q));
}

}  // namespace

Pointer make_empty_box() {
  const Pointer p = new_node(NODE_BOX_SIZE, NODE_HBOX, 0);
  set_width(p, 0);
  set_depth(p, 0);
  set_height(p, 0);
  set_shift(p, 0);
  memory.words[p + NODE_LIST_WORD] = MemoryWord{};
  set_glue_ratio(p, GlueRatio::zero());
  return p;
}

Pointer make_rule() {
  const Pointer p = new_node(NODE_RULE_SIZE, NODE_RULE, 0);
  set_width(p, RUNNING_DIMEN);
  set_depth(p, RUNNING_DIMEN);
  set_height(p, RUNNING_DIMEN);
  return p;
}

Pointer make_ligature(int font, int character, Pointer list) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_LIGATURE, 0);
  memory.words[lig_char(p)] = MemoryWord{};
  set_char_font(lig_char(p), font);
  set_char_code(lig_char(p), character);
  set_lig_list(p, list);
  return p;
}

Pointer make_lig_char(int character) {
  const Pointer p = alloc_node(NODE_SMALL_SIZE);
  set_subtype(p, character);
  set_lig_list(p, NULL_POINTER);
  return p;
}

Pointer make_discretionary() {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_DISCRETIONARY, 0);
  set_before_break(p, NULL_POINTER);
  set_after_break(p, NULL_POINTER);
  return p;
}

Pointer make_math_shift(Fixed16 w, int sub) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_MATH_SHIFT, sub);
  set_width(p, w);
  return p;
}

Pointer copy_glue_spec(Pointer p) {
  const Pointer q = copy_words(p, NODE_GLUE_SPEC_SIZE);
  set_glue_ref_count(q, NULL_POINTER);
  return q;
}

Pointer make_glue(Pointer spec) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_GLUE, NODE_GLUE_NORMAL);
  set_glue_spec(p, spec);
  set_leader_box(p, NULL_POINTER);
  glue_spec_add_ref(spec);
  return p;
}

Pointer make_param_glue(int k) {
  const Pointer p = make_glue(glue_par(k));
  set_subtype(p, k + 1);
  return p;
}

Pointer make_private_param_glue(int k) {
  memory.scratch_pointer = copy_glue_spec(glue_par(k));
  const Pointer p = make_glue(memory.scratch_pointer);
  set_glue_ref_count(memory.scratch_pointer, NULL_POINTER);
  set_subtype(p, k + 1);
  return p;
}

Pointer make_kern(Fixed16 w) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_KERN, NODE_KERN_FONT);
  set_width(p, w);
  return p;
}

Pointer make_penalty(int32_t n) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_PENALTY, 0);
  set_penalty(p, n);
  return p;
}

void token_list_add_ref(Pointer p) { set_token_ref_count(p, token_ref_count(p) + 1); }

void token_list_release(Pointer p) {
  if (token_ref_count(p) == NULL_POINTER)
    release_word_list(p);
  else
    set_token_ref_count(p, token_ref_count(p) - 1);
}

void glue_spec_add_ref(Pointer p) { set_glue_ref_count(p, glue_ref_count(p) + 1); }

void glue_spec_release(Pointer p) {
  if (glue_ref_count(p) == NULL_POINTER)
    release_node(p, NODE_GLUE_SPEC_SIZE);
  else
    set_glue_ref_count(p, glue_ref_count(p) - 1);
}

void release_node_list(Pointer p) {
  while (p != NULL_POINTER) {
    const Pointer next = link(p);
    if (is_char_node(p)) {
      release_word(p);
      p = next;
      continue;
    }
    switch (type(p)) {
      case NODE_HBOX:
      case NODE_VBOX:
      case NODE_UNSET:
        release_node_list(list(p));
        release_node(p, NODE_BOX_SIZE);
        break;
      case NODE_RULE:
        release_node(p, NODE_RULE_SIZE);
        break;
      case NODE_INSERT:
        release_node_list(insert_list(p));
        glue_spec_release(split_top_glue(p));
        release_node(p, NODE_INSERT_SIZE);
        break;
      case NODE_MARK:
        token_list_release(mark_tokens(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_ADJUST:
        release_node_list(adjust_list(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_LIGATURE:
        release_node_list(lig_list(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_DISCRETIONARY:
        release_node_list(before_break(p));
        release_node_list(after_break(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_EXTENSION:
        switch (subtype(p)) {
          case NODE_EXT_OPEN:
            release_node(p, NODE_OPEN_SIZE);
            break;
          case NODE_EXT_WRITE:
          case NODE_EXT_SPECIAL:
            token_list_release(ext_tokens(p));
            release_node(p, NODE_WRITE_SIZE);
            break;
          case NODE_EXT_CLOSE:
          case NODE_EXT_LANGUAGE:
            release_node(p, NODE_WRITE_SIZE);
            break;
          default:
            stop_internal(msg::WHERE_FLUSHING);
        }
        break;
      case NODE_MATH_SHIFT:
      case NODE_KERN:
      case NODE_PENALTY:
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_GLUE:
        glue_spec_release(glue_spec(p));
        if (leader_box(p) != NULL_POINTER) release_node_list(leader_box(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_STYLE:
        release_node(p, NODE_STYLE_SIZE);
        break;
      case NODE_CHOICE:
        release_node_list(display_list(p));
        release_node_list(text_list(p));
        release_node_list(script_list(p));
        release_node_list(scriptscript_list(p));
        release_node(p, NODE_CHOICE_SIZE);
        break;
      case ATOM_ORD: case ATOM_OP: case ATOM_BIN: case ATOM_REL: case ATOM_OPEN:
      case ATOM_CLOSE: case ATOM_PUNCT: case ATOM_INNER: case ATOM_RADICAL:
      case ATOM_UNDER: case ATOM_OVER: case ATOM_ACCENT: case ATOM_VCENTER:
        // Only sub-box and sub-list fields own lists; a character field holds none.
        release_field(nucleus(p));
        release_field(superscript(p));
        release_field(subscript(p));
        release_node(p, type(p) == ATOM_RADICAL || type(p) == ATOM_ACCENT ? NODE_RADICAL_SIZE
                                                                          : NODE_ATOM_SIZE);
        break;
      case ATOM_LEFT:
      case ATOM_RIGHT:
        release_node(p, NODE_ATOM_SIZE);
        break;
      case ATOM_FRACTION:
        release_field(numerator(p));
        release_field(denominator(p));
        release_node(p, NODE_FRACTION_SIZE);
        break;
      default:
        stop_internal(msg::WHERE_FLUSHING);
    }
    p = next;
  }
}

Pointer duplicate_node_list(Pointer p) {
  const Pointer head = alloc_word();
  Pointer tail = head;
  while (p != NULL_POINTER) {
    Pointer r;
    if (is_char_node(p)) {
      r = alloc_word();
      memory.words[r] = memory.words[p];
    } else {
      switch (type(p)) {
        case NODE_HBOX:
        case NODE_VBOX:
        case NODE_UNSET:
          r = copy_words(p, NODE_BOX_SIZE);
          set_list(r, duplicate_node_list(list(p)));
          break;
        case NODE_RULE:
          r = copy_words(p, NODE_RULE_SIZE);
          break;
        case NODE_INSERT:
          r = copy_words(p, NODE_INSERT_SIZE);
          glue_spec_add_ref(split_top_glue(p));
          set_insert_list(r, duplicate_node_list(insert_list(p)));
          break;
        case NODE_MARK:
          r = copy_words(p, NODE_SMALL_SIZE);
          token_list_add_ref(mark_tokens(p));
          break;
        case NODE_ADJUST:
          r = copy_words(p, NODE_SMALL_SIZE);
          set_adjust_list(r, duplicate_node_list(adjust_list(p)));
          break;
        case NODE_LIGATURE:
          r = copy_words(p, NODE_SMALL_SIZE);
          set_lig_list(r, duplicate_node_list(lig_list(p)));
          break;
        case NODE_DISCRETIONARY:
          r = copy_words(p, NODE_SMALL_SIZE);
          set_before_break(r, duplicate_node_list(before_break(p)));
          set_after_break(r, duplicate_node_list(after_break(p)));
          break;
        case NODE_EXTENSION:
          switch (subtype(p)) {
            case NODE_EXT_OPEN:
              r = copy_words(p, NODE_OPEN_SIZE);
              break;
            case NODE_EXT_WRITE:
            case NODE_EXT_SPECIAL:
              r = copy_words(p, NODE_WRITE_SIZE);
              token_list_add_ref(ext_tokens(p));
              break;
            case NODE_EXT_CLOSE:
            case NODE_EXT_LANGUAGE:
              r = copy_words(p, NODE_WRITE_SIZE);
              break;
            default:
              stop_internal(msg::WHERE_COPYING);
          }
          break;
        case NODE_GLUE:
          r = copy_words(p, NODE_SMALL_SIZE);
          glue_spec_add_ref(glue_spec(p));
          set_leader_box(r, duplicate_node_list(leader_box(p)));
          break;
        case NODE_MATH_SHIFT:
        case NODE_KERN:
        case NODE_PENALTY:
          r = copy_words(p, NODE_SMALL_SIZE);
          break;
        default:  // math atoms, styles and choices are never copied
          stop_internal(msg::WHERE_COPYING);
      }
    }
    set_link(tail, r);
    tail = r;
    p = link(p);
  }
  set_link(tail, NULL_POINTER);
  const Pointer result = link(head);
  release_word(head);
  return result;
}

}  // namespace zav
