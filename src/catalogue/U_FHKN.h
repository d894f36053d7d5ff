#pragma once
// The storage locations; rows are also added and deleted by buttons.
#include "catalogue/MasterWindow.h"

class TFHKN : public MasterWindow {
    Q_OBJECT
public:
    explicit TFHKN(TDM& dm, QWidget* parent = nullptr);
};
