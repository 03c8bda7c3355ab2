// The crash dialog's resource and control numbers, shared by its resource script and its code.
#pragma once

#define IDD_CRASH_REPORT 199
#define IDC_CRASH_DONT_SEND 200
#define IDC_CRASH_MESSAGE 201
#define IDC_CRASH_SEND 202
#define IDC_CRASH_NOTICE 203
