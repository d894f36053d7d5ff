#pragma once
// How much data and how many repetitions: the full school, or a small smoke run.
#include <QString>

struct Scale {
    QString name;
    int books, borrowers, loans, openLoans, reservations;
    int importBooks, importBorrowers, ledgerRows;
    int startupRuns, deskRuns, importRuns, ledgerRuns, statsRuns;

    static Scale full() { return {"full", 200000, 20000, 2000000, 3000, 5000, 100000, 20000, 200000, 7, 15, 3, 3, 3}; }
    static Scale smoke() { return {"smoke", 2000, 400, 20000, 60, 50, 1000, 400, 2000, 3, 3, 2, 1, 1}; }
};
