/*
 * Gives the base's virtual destructor its single out-of-line definition.
 */
#include "zovoru/vrella3/core/object.h"

namespace vrella {

Object::~Object() = default;

}  // namespace vrella
