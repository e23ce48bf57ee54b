// String ids of the calculation menu.
#pragma once

#define IDS_CALC_TITLE 10006
#define IDS_CALC_NONE 25007
