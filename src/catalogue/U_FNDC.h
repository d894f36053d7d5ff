#pragma once
// The NDC classes (the main menu gives the window its caption).
#include "catalogue/MasterWindow.h"

class TFNDC : public MasterWindow {
    Q_OBJECT
public:
    explicit TFNDC(TDM& dm, QWidget* parent = nullptr);
};
