// The viewer's resource identifiers, shared by zevo.rc and the C++ code. Plain #defines
// only: the resource compilers read this file too.
#pragma once

// Icons.
#define IDI_ZEVO_PROGRAM 128
#define IDI_ZEVO_LOGO 114

// Navigation cursors: pointing hands by direction, magnifying glasses over the centre.
#define IDC_ZEVO_HAND_DOWN 130
#define IDC_ZEVO_HAND_DOWNLEFT 131
#define IDC_ZEVO_HAND_DOWNRIGHT 132
#define IDC_ZEVO_HAND_LEFT 133
#define IDC_ZEVO_HAND_RIGHT 134
#define IDC_ZEVO_HAND_UP 135
#define IDC_ZEVO_HAND_UPLEFT 136
#define IDC_ZEVO_HAND_UPRIGHT 137
#define IDC_ZEVO_MAGNIFY 138
#define IDC_ZEVO_MINIFY 139

// Help dialog, its illustrations, its two texts and its buttons.
#define IDD_ZEVO_HELP 149
#define IDB_ZEVO_HELP_KEYS 239
#define IDB_ZEVO_HELP_MOUSE 240
#define IDC_ZEVO_HELP_MOUSE_TEXT 1032
#define IDC_ZEVO_HELP_KEYS_TEXT 1033
#define IDC_ZEVO_HELP_ABOUT 1034
#define IDC_ZEVO_HELP_OK 1  // IDOK: the button Enter chooses

// Strings.
#define IDS_ZEVO_ABOUT_ITEM 101
#define IDS_ZEVO_TITLE 110
#define IDS_ZEVO_CLASS_NAME 111
#define IDS_ZEVO_HELP_MOUSE_1 57681
#define IDS_ZEVO_HELP_MOUSE_2 57682
#define IDS_ZEVO_HELP_KEYS_1 57691
#define IDS_ZEVO_HELP_KEYS_2 57692
