#pragma once
// What the usage records learn from the running launcher rather than from the
// machine: the language the UI framework runs with ("system_language") and
// whether the game runs now (part of "if_install_play"). Both are read on the
// worker when a record is built.

class SystemUsageEventEnvironment;

// Points the environment's two questions at the UI framework's running
// language and at the game's instance lock.
void BindUsageEventSources(SystemUsageEventEnvironment* environment);
