#pragma once

class AppModel;

// Puts a test's model where a test starts: the empty snapshot of now, no
// listening ports, and the system's own listeners hidden. Built once for the
// test programs, so a test that builds no snapshot does not build against
// the snapshot's type.
void resetToEmptyPass(AppModel &model);
