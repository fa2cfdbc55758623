// Making, sharing, copying and freeing nodes.
#include "typesetter/nodes.h"

#include "typesetter/equivalents.h"
#include "typesetter/errors.h"
#include "typesetter/strings/nodes.h"

namespace zav {

namespace {

// Sets only `type` and `subtype`; the remaining fields are up to the constructor that calls it.
// Blocks are released with an explicit size, so release_node_list has to use the same size
// constant for the kind as the constructor.
Pointer new_node(int32_t size, int kind, int sub) {
  const Pointer p = alloc_node(size);
  set_type(p, kind);
  set_subtype(p, sub);
  return p;
}

// Copies the words of node p into a new block of the same size.
Pointer copy_words(Pointer p, int32_t size) {
  // The words are copied as they stand, including `link`, sub-list pointers and any reference
  // count. Callers have to replace these or count the new reference, or two nodes would own the
  // same thing.
  const Pointer r = alloc_node(size);
  for (int32_t k = 0; k < size; ++k) memory.words[r + k] = memory.words[p + k];
  return r;
}

// Only these two kinds keep a list in `info`, so field_list must not be followed for the others.
bool field_holds_list(Pointer q) {
  return field_kind(q) == FIELD_SUB_BOX || field_kind(q) == FIELD_SUB_LIST;
}

// List q put in front of `rest`: its last node links to rest.
Pointer splice(Pointer q, Pointer rest) {
  if (q == NULL_POINTER) return rest;
  // Walks q but not `rest`: with q = a, b and rest = c the result is a, b, c at the cost of two
  // nodes. The last link of q is overwritten, so q must not be used as a separate list afterwards.
  Pointer last = q;
  while (link(last) != NULL_POINTER) last = link(last);
  set_link(last, rest);
  return q;
}

// The list a math field owns, if any, put in front of `rest`.
Pointer splice_field(Pointer q, Pointer rest) {
  return field_holds_list(q) ? splice(field_list(q), rest) : rest;
}

}  // namespace

Pointer make_empty_box() {
  const Pointer p = new_node(NODE_BOX_SIZE, NODE_HBOX, 0);
  set_width(p, 0);
  set_depth(p, 0);
  set_height(p, 0);
  set_shift(p, 0);
  // Clears the list, the glue sign and the glue order together, since they share this word.
  memory.words[p + NODE_LIST_WORD] = MemoryWord{};
  set_glue_ratio(p, GlueRatio::zero());
  return p;
}

Pointer make_rule() {
  const Pointer p = new_node(NODE_RULE_SIZE, NODE_RULE, 0);
  // A running dimension is a marker and not a size; code that adds up rule dimensions has to test
  // for it first.
  set_width(p, RUNNING_DIMEN);
  set_depth(p, RUNNING_DIMEN);
  set_height(p, RUNNING_DIMEN);
  return p;
}

// The ligature takes over `list`, the characters it replaces: release_node_list frees them
// together with the node.
Pointer make_ligature(int font, int character, Pointer list) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_LIGATURE, 0);
  // The character is stored inside word 1 of the node. The word is cleared first because the
  // setters below each fill only part of it; clearing later would wipe them.
  memory.words[lig_char(p)] = MemoryWord{};
  set_char_font(lig_char(p), font);
  set_char_code(lig_char(p), character);
  set_lig_list(p, list);
  return p;
}

// Stores the character in `subtype` and leaves `type` alone, so the result is not a regular list
// node and must not be handed to release_node_list, which chooses by `type`.
Pointer make_lig_char(int character) {
  const Pointer p = alloc_node(NODE_SMALL_SIZE);
  set_subtype(p, character);
  set_lig_list(p, NULL_POINTER);
  return p;
}

// Subtype 0 means that no following nodes are replaced; the caller sets the count and both lists.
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
  // The copied word 0 still has the original's reference count in `link`; the copy has a single
  // owner.
  set_glue_ref_count(q, NULL_POINTER);
  return q;
}

// Counts the new node as a further owner of `spec`, so a caller that gives up its own reference
// has to release it.
Pointer make_glue(Pointer spec) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_GLUE, NODE_GLUE_NORMAL);
  set_glue_spec(p, spec);
  set_leader_box(p, NULL_POINTER);
  glue_spec_add_ref(spec);
  return p;
}

Pointer make_param_glue(int k) {
  const Pointer p = make_glue(glue_par(k));
  // Offset by one because subtype 0 means normal glue: parameter 3 is stored as 4. k must stay
  // below 97, or the value would run into NODE_GLUE_COND_MATH.
  set_subtype(p, k + 1);
  return p;
}

Pointer make_private_param_glue(int k) {
  // The copy is private so that its dimensions can be changed without altering the parameter or
  // other glue that shares it.
  memory.scratch_pointer = copy_glue_spec(glue_par(k));
  const Pointer p = make_glue(memory.scratch_pointer);
  // make_glue has just counted a second owner, but the node is the only one. Without this reset
  // the specification would never be freed.
  set_glue_ref_count(memory.scratch_pointer, NULL_POINTER);
  set_subtype(p, k + 1);
  return p;
}

Pointer make_kern(Fixed16 w) {
  // Kerns start as font kerns; a caller that wants another kind has to change the subtype.
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_KERN, NODE_KERN_FONT);
  set_width(p, w);
  return p;
}

Pointer make_penalty(int32_t n) {
  const Pointer p = new_node(NODE_SMALL_SIZE, NODE_PENALTY, 0);
  set_penalty(p, n);
  return p;
}

// The count is in `info` of the reference cell at the front, so p has to be that cell and not the
// first token.
void token_list_add_ref(Pointer p) { set_token_ref_count(p, token_ref_count(p) + 1); }

// The count holds the references beyond the first, with NULL_POINTER standing for one owner. After
// one add_ref, the first release only lowers the count and the second frees the whole list.
void token_list_release(Pointer p) {
  if (token_ref_count(p) == NULL_POINTER)
    release_word_list(p);
  else
    set_token_ref_count(p, token_ref_count(p) - 1);
}

void glue_spec_add_ref(Pointer p) { set_glue_ref_count(p, glue_ref_count(p) + 1); }

// Same scheme as for token lists, with the count in `link` of word 0; a specification therefore
// cannot itself be linked into a list.
void glue_spec_release(Pointer p) {
  if (glue_ref_count(p) == NULL_POINTER)
    release_node(p, NODE_GLUE_SPEC_SIZE);
  else
    set_glue_ref_count(p, glue_ref_count(p) - 1);
}

// Releases each node of the list with everything it owns; an empty list is allowed. For a box
// holding a and b followed by a kern, the nodes still to do become a, b, kern once the box is
// freed. Each sub-list is walked once to find its end, so the time stays proportional to the
// number of nodes.
void release_node_list(Pointer p) {
  // A node's sub-lists are put in front of the nodes still to be released instead of being
  // released by recursion, so that nesting of any depth needs no native stack.
  while (p != NULL_POINTER) {
    // Taken before the node is released, since its words may not be read afterwards. For the same
    // reason every case below saves the sub-lists before it frees the node.
    Pointer next = link(p);
    // Must come before the switch: in a character node `type` is the font number and would be
    // mistaken for a node kind.
    if (is_char_node(p)) {
      release_word(p);
      p = next;
      continue;
    }
    switch (type(p)) {
      case NODE_HBOX:
      case NODE_VBOX:
      case NODE_UNSET:
        next = splice(list(p), next);
        release_node(p, NODE_BOX_SIZE);
        break;
      case NODE_RULE:
        release_node(p, NODE_RULE_SIZE);
        break;
      case NODE_INSERT:
        next = splice(insert_list(p), next);
        // The split-top glue is shared, so only this node's reference is given up, whereas the
        // inserted list belongs to the node alone.
        glue_spec_release(split_top_glue(p));
        release_node(p, NODE_INSERT_SIZE);
        break;
      case NODE_MARK:
        token_list_release(mark_tokens(p));
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_ADJUST:
        next = splice(adjust_list(p), next);
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_LIGATURE:
        next = splice(lig_list(p), next);
        release_node(p, NODE_SMALL_SIZE);
        break;
      // Only the two break texts are owned. The nodes that a break would replace follow in the
      // main list and are released there in their turn.
      case NODE_DISCRETIONARY:
        next = splice(before_break(p), next);
        next = splice(after_break(p), next);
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
      // Leaders belong to the node and are released with it; the specification goes only when its
      // last reference does. For ordinary glue the leader box is NULL_POINTER and splice returns
      // `next` unchanged.
      case NODE_GLUE:
        glue_spec_release(glue_spec(p));
        next = splice(leader_box(p), next);
        release_node(p, NODE_SMALL_SIZE);
        break;
      case NODE_STYLE:
        release_node(p, NODE_STYLE_SIZE);
        break;
      // All four alternatives are owned, whichever of them would be used.
      case NODE_CHOICE:
        next = splice(display_list(p), next);
        next = splice(text_list(p), next);
        next = splice(script_list(p), next);
        next = splice(scriptscript_list(p), next);
        release_node(p, NODE_CHOICE_SIZE);
        break;
      case ATOM_ORD: case ATOM_OP: case ATOM_BIN: case ATOM_REL: case ATOM_OPEN:
      case ATOM_CLOSE: case ATOM_PUNCT: case ATOM_INNER: case ATOM_RADICAL:
      case ATOM_UNDER: case ATOM_OVER: case ATOM_ACCENT: case ATOM_VCENTER:
        // Only sub-box and sub-list fields own lists; a character field holds none.
        next = splice_field(nucleus(p), next);
        next = splice_field(superscript(p), next);
        next = splice_field(subscript(p), next);
        // Radicals and accents have one word more than other atoms, and both sizes are 5, so the
        // radical size serves for either. The extra delimiter or accent character owns no list.
        release_node(p, type(p) == ATOM_RADICAL || type(p) == ATOM_ACCENT ? NODE_RADICAL_SIZE
                                                                          : NODE_ATOM_SIZE);
        break;
      case ATOM_LEFT:
      case ATOM_RIGHT:
        release_node(p, NODE_ATOM_SIZE);
        break;
      // Fractions have their own layout, with numerator and denominator in words 2 and 3; the
      // thickness and the two delimiters need no release.
      case ATOM_FRACTION:
        next = splice_field(numerator(p), next);
        next = splice_field(denominator(p), next);
        release_node(p, NODE_FRACTION_SIZE);
        break;
      default:
        stop_internal(msg::WHERE_FLUSHING);
    }
    p = next;
  }
}

namespace {

// The sub-list fields of a copied node. A copy first takes the node's words as they are, so
// these fields still name the original's sub-lists; each is then replaced by a copy of its
// own, taken from a stack of pending fields rather than by recursion, so that nesting of any
// depth needs no native stack. The stack is a list of one-word cells whose `info` is
// node * SUB_LIST_KINDS + field.
enum SubList : int32_t { SUB_BOX, SUB_INSERT, SUB_ADJUST, SUB_LIGATURE, SUB_BEFORE, SUB_AFTER,
                         // SUB_LIST_KINDS must stay last: it is the number of kinds, 7, and the
                         // factor of the cell encoding. A new kind also needs a case in sub_list
                         // and set_sub_list, which treat anything else as leaders.
                         SUB_LEADERS, SUB_LIST_KINDS };

Pointer sub_list(Pointer r, int32_t k) {
  switch (k) {
    case SUB_BOX: return list(r);
    case SUB_INSERT: return insert_list(r);
    case SUB_ADJUST: return adjust_list(r);
    case SUB_LIGATURE: return lig_list(r);
    case SUB_BEFORE: return before_break(r);
    case SUB_AFTER: return after_break(r);
    default: return leader_box(r);
  }
}

// Has to name the same field as sub_list for every k, or a copy would be stored over the wrong
// word.
void set_sub_list(Pointer r, int32_t k, Pointer q) {
  switch (k) {
    case SUB_BOX: set_list(r, q); break;
    case SUB_INSERT: set_insert_list(r, q); break;
    case SUB_ADJUST: set_adjust_list(r, q); break;
    case SUB_LIGATURE: set_lig_list(r, q); break;
    case SUB_BEFORE: set_before_break(r, q); break;
    case SUB_AFTER: set_after_break(r, q); break;
    default: set_leader_box(r, q); break;
  }
}

// Notes that field k of copy r still names the original's sub-list.
void defer_sub_list(Pointer r, int32_t k, Pointer& pending) {
  // An empty field needs no cell, because the copied NULL_POINTER is already right.
  if (sub_list(r, k) == NULL_POINTER) return;
  const Pointer cell = alloc_word();
  // For node 1000 and SUB_AFTER (5) the cell holds 7005, and dividing by 7 gives back 1000 with
  // remainder 5. The product has to fit in an int32_t, which limits node numbers to about 306
  // million.
  set_info(cell, r * SUB_LIST_KINDS + k);
  set_link(cell, pending);
  pending = cell;
}

// A copy of the nodes of list p, their sub-lists deferred onto `pending`.
Pointer copy_one_level(Pointer p, Pointer& pending) {
  // A temporary head cell lets the first copy be linked like all the others and makes an empty
  // list come out as NULL_POINTER.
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
          defer_sub_list(r, SUB_BOX, pending);
          break;
        case NODE_RULE:
          r = copy_words(p, NODE_RULE_SIZE);
          break;
        case NODE_INSERT:
          r = copy_words(p, NODE_INSERT_SIZE);
          // The copy names the same specification, which now has one more owner; without this,
          // releasing both lists would release it once too often.
          glue_spec_add_ref(split_top_glue(p));
          defer_sub_list(r, SUB_INSERT, pending);
          break;
        case NODE_MARK:
          r = copy_words(p, NODE_SMALL_SIZE);
          // Mark texts are shared between original and copy, not duplicated; the same holds for
          // write and special texts below.
          token_list_add_ref(mark_tokens(p));
          break;
        case NODE_ADJUST:
          r = copy_words(p, NODE_SMALL_SIZE);
          defer_sub_list(r, SUB_ADJUST, pending);
          break;
        case NODE_LIGATURE:
          r = copy_words(p, NODE_SMALL_SIZE);
          defer_sub_list(r, SUB_LIGATURE, pending);
          break;
        case NODE_DISCRETIONARY:
          r = copy_words(p, NODE_SMALL_SIZE);
          // Both fields are deferred separately, so one node can have two cells on the stack.
          defer_sub_list(r, SUB_BEFORE, pending);
          defer_sub_list(r, SUB_AFTER, pending);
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
          defer_sub_list(r, SUB_LEADERS, pending);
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
    // Replaces the link that the previous copy took over from its original, which still led into
    // the original list.
    set_link(tail, r);
    tail = r;
    p = link(p);
  }
  // The last copy needs this too, and for an empty list it clears the head cell itself.
  set_link(tail, NULL_POINTER);
  const Pointer result = link(head);
  release_word(head);
  return result;
}

}  // namespace

// The main list is copied first, then one pending field at a time until none is left. Until that
// point some copied fields still name the original's sub-lists, so the result must not be released
// or changed before the loop ends.
Pointer duplicate_node_list(Pointer p) {
  Pointer pending = NULL_POINTER;
  const Pointer result = copy_one_level(p, pending);
  while (pending != NULL_POINTER) {
    const Pointer cell = pending;
    const Pointer r = info(cell) / SUB_LIST_KINDS;
    const int32_t k = info(cell) % SUB_LIST_KINDS;
    // The cell is unlinked and freed before the next copy is made, because copy_one_level pushes
    // new cells onto `pending` for the sub-lists it meets.
    pending = link(cell);
    release_word(cell);
    // The field still gives the original's list when it is read here; the copy of that list then
    // takes its place, and the original is left unchanged.
    set_sub_list(r, k, copy_one_level(sub_list(r, k), pending));
  }
  return result;
}

}  // namespace zav
