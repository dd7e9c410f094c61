#pragma once

#include "base/errors.h"

namespace backend::wire {

// A message that breaks the protocol: its sender is not to be trusted with another.
class ProtocolError final : public base::Error {
public:
    using base::Error::Error;
};

}  // namespace backend::wire
