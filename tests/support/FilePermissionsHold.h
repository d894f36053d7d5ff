#pragma once
// While it lives, a file's permission bits hold for this thread also when
// the tests run as the superuser: the capability that lets the superuser
// write any file is taken out of the thread's effective set, and put back
// when it goes. Without the capability (an ordinary account) nothing is
// changed; active() tells whether the bits hold.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class FilePermissionsHold {
public:
    FilePermissionsHold()
    {
        if (::geteuid() != 0) {
            m_active = true;
            return;
        }
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
        m_restore = m_active;
    }
    ~FilePermissionsHold()
    {
        if (m_restore) ::syscall(SYS_capset, &m_header, m_saved);
    }
    FilePermissionsHold(const FilePermissionsHold&) = delete;
    FilePermissionsHold& operator=(const FilePermissionsHold&) = delete;

    bool active() const { return m_active; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
    bool m_restore = false;
};
