#pragma once

#include "core/library/generics/tlist_basic.h"

namespace Classes {

// The older unit's name for the same list; it adds nothing.
template<class T>
class TListBasic : public ::TListBasic<T>
{
public:
    TListBasic() { RegisterGenericList<TListBasic<T>>(); }
};

} // namespace Classes
