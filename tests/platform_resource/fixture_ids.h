// Identifiers of the test resources, shared by the script and the test.
#pragma once

#define IDI_PROGRAM 128
#define IDC_ARROW_TEST 130
#define IDB_PICTURE 240
#define IDD_HELP 149
#define IDC_TEXT1 1032
#define IDS_FIRST 101
#define IDS_SECOND (IDS_FIRST + 1)
#define IDS_LONG 57681
#define IDS_UTF8 57682
#define IDS_EMPTY_NEIGHBOUR 57683
#define ID_PAYLOAD 101
#define HEADER_ONLY_NOTE 1  // in a header, lines other than directives are skipped
int thisLineIsIgnored(void);
