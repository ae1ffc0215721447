// Run by M_LoadDefaults once the configuration file has been read (not with
// -defaultvalues); a program sets it before the engine starts.
#pragma once

extern void (*m_defaultsloadedhook)();
