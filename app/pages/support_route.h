#pragma once
// The support page's route and its arguments live with the routes, so that widgets open it too.
#include "utils/support_route.h"
