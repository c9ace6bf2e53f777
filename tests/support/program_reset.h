// Puts every program-wide variable of the system back to its initial value.
#pragma once

void reset_program_variables();
