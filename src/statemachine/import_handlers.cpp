// import_handlers.cpp - the screens of the recipe import child (126 to 129).
#include "statemachine/import_handlers.h"

#include "control/alarm_detect.h"
#include "control/heating.h"
#include "data/param_store.h"

void handle_import_child()
{
    param_values[141] = 1; // P142, never stored: the child's own memory only
    heating_requests = 0;
    alarm_reset_request = 1;
}
