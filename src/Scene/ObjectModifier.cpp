// ObjectModifier: the type name of kinds that do not name themselves.
#include "Scene/ObjectModifier.h"

std::string ObjectModifier::GetTypeName()
{
    return "Undefined";
}
