#pragma once
// The update-level library: it carries the build date of the installation and
// records it in the level file "Plavoro.ini" of the program folder for the
// update program. Plain C functions, imported by name.

#define PLAV_DAT_API extern "C" __attribute__((visibility("default")))

// The build date, "YYMMDD".
PLAV_DAT_API const char* GetLinkDatumKurz();

// Makes sure the level file in `folder` names at least this library's level,
// then copies the build date into `dest` (at least 7 bytes) and returns it.
PLAV_DAT_API char* GetLinkDatum(char* dest, const char* folder);
