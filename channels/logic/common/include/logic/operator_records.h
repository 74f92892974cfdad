#pragma once
// What the operator channel libraries share when they describe their links: the operand list link.
// (Type records and the type tests of operands come from scene/channel_records.h.)
#include <cstring>

#include "morvane/channel_type.h"

namespace logic {

// A list link (link number -1, not auto-created) for operands of any type; the expected type is
// named `typeName`.
inline ChildCreation AnyTypeListLink(const char* label, const char* typeName) {
    ChildCreation link;  // wildcard type and base type, link -1, no auto-create
    std::strncpy(link.expected.name, typeName, sizeof link.expected.name - 1);
    std::strncpy(link.label, label, sizeof link.label - 1);
    return link;
}

}  // namespace logic
