// Internal lookups of the class system.
#pragma once

#include "qcos.h"

namespace qcos {

// The class registered under that qualified name, without defining its members.
COSClass* findClassNoDefine(COSNameID qualifiedName);
// How a cell of slots declared with these type words is read (unknown words: an array).
COSDataType::CellKind cellKindOf(COSNameID words);

}  // namespace qcos
