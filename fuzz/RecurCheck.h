#pragma once

// A recurrence read from text: its rule text must read back to the same rule, its stored and
// XML forms must round-trip, and the date arithmetic on it must not fail other than by an
// Exception.

#include "model/RecurPattern.h"

namespace zuvfuzz {

// The due date-time the recurrence texts are read against: Monday 2024-03-04 09:00.
TDateTime RecurDue();
void CheckRecurrence(const TRecurrencePattern &aPattern);

} // namespace zuvfuzz
