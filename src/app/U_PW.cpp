#include "app/U_PW.h"

TPW::TPW(QWidget* parent) : QDialog(parent) {}
