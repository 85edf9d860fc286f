#pragma once

#include "OperatorAuthorization/NearbyOperatorAuthorizationFailure.hpp"

#include <string>

namespace vesk {

// The operator's sentence for an authorization that ended without a grant.
// Only a transport failure's own text is shown; every other payload (keys,
// signature details, the phone's reasons) stays out of the sentence.
std::string controllerMessage(const NearbyOperatorAuthorizationFailure& failure);

}  // namespace vesk
