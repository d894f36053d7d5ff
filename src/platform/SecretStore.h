#pragma once
// Secrets of outside services (the wholesaler account's password) kept in the
// desktop's own secret store: the Secret Service on Linux desktops, the
// credential store on Windows. Nothing here ever falls back to a file.
#include <QString>

namespace SecretStore {

enum class Status {
    Ok,            // done (read: the secret is in text)
    NotFound,      // read or remove of a key that holds nothing
    Unavailable,   // no secret store on this desktop, or it refused
};

struct Result {
    Status status = Status::Unavailable;
    QString text;    // the secret read
    QString error;   // what the store said when it failed
    bool ok() const { return status == Status::Ok; }
};

// Each call waits for the store's answer.
Result read(const QString& key);
Result write(const QString& key, const QString& secret);
Result remove(const QString& key);

} // namespace SecretStore
