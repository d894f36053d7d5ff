#include "platform/SecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace SecretStore {
namespace {

// One service name for every entry of the program; the key tells them apart.
const QString kService = QStringLiteral("Quira");

Result run(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    // Never the library's plain-text fallback: a secret stays in the store or nowhere.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    Result result;
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = Status::Ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = Status::NotFound;
        break;
    default:
        result.status = Status::Unavailable;
        result.error = job.errorString();
        break;
    }
    return result;
}

} // namespace

Result read(const QString& key)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(key);
    Result result = run(job);
    if (result.ok()) result.text = job.textData();
    return result;
}

Result write(const QString& key, const QString& secret)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(key);
    job.setTextData(secret);
    return run(job);
}

Result remove(const QString& key)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(key);
    return run(job);
}

} // namespace SecretStore
