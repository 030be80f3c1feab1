#pragma once

// Makes the process's character type UTF-8 when the environment leaves it at the plain
// C locale. Text is UTF-8 on Linux throughout this system, and client libraries that
// convert through the locale (Firebird's, for file names with accents) need it too.
// Call it first thing in main, before the application object.
void EnsureUtf8Locale();
