/*
 * Declares a MasterWindow subclass that is constructed from the data module alone.
 */
#pragma once
// The acquisition sources.
#include "catalogue/MasterWindow.h"

class TFUKEIRE : public MasterWindow {
    Q_OBJECT
public:
    explicit TFUKEIRE(TDM& dm, QWidget* parent = nullptr);
};
