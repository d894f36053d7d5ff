#pragma once
// Routines that put shared state right after an action failed half way
// (open transactions rolled back). The application's event guard runs them
// all before it reports the error. QtCore only, so the data module can
// register its own.
#include <QObject>
#include <functional>

namespace Recovery {

// Registers a routine of an owner; it is forgotten when the owner goes.
void add(QObject* owner, std::function<void()> routine);
void remove(QObject* owner);
// Runs every registered routine; a routine that throws does not stop the others.
void runAll();

} // namespace Recovery
