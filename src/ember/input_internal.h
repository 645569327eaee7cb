// Inside input: the button records behind btn and friends, for tests.
#pragma once
#include "ember/host_api.h"
#include "ember/input.h"

#include <algorithm>

namespace ember::input {

button* _get_button(int id, unsigned int player);  // null when the player has no such button

} // namespace ember::input
