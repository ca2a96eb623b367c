#include "measure/scope.h"

int16_t scope_delay = 0;
int16_t scope_rate = 0;
int16_t scope_unlocked = 0;

void scope() {}
