#include "player.h"

void Player::showPreferences() {}
