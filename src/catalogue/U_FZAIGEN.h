/*
 * Declares a MasterWindow subclass that is constructed from the data module alone.
 */
#pragma once
// The funding sources.
#include "catalogue/MasterWindow.h"

class TFZAIGEN : public MasterWindow {
    Q_OBJECT
public:
    explicit TFZAIGEN(TDM& dm, QWidget* parent = nullptr);
};
