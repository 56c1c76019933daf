#pragma once
// The queued unit of a search over files; it adds nothing to its base yet.

#include "base/find/FindTextOperationBase.h"

class FileTextInProjectOperation : public FindTextOperationBase {
public:
    using FindTextOperationBase::FindTextOperationBase;
};
