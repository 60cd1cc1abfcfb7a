// The table of engine parts that calls the real subsystems: the one the program's engine object
// is made with. It stands above every engine folder, as the globals it calls do.
#pragma once

#include "WeEngineParts.h"

WeEngineParts& WeGetSubsystemParts();
