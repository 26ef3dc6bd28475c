"""The torture harness's launcher: spawns the runs of tavix and waits for them.

A child's peak RSS as wait4 reports it starts from its parent's peak, so the
worker that draws and checks the runs, and grows doing so, does not spawn
them itself: this small process, started afresh, does, and sends back what
wait4 gives. It reads on descriptor 3, a SOCK_SEQPACKET socket, one request
at a time: marshal'd (path, argv, env, actions, default_signals, umask) with the
descriptors that the actions name by their index, and the umask the child
starts with; it answers ("pid", pid)
with a pidfd of the child, or ("error", errno); then ("end", status, utime,
stime, maxrss).
"""

import marshal
import os
import socket

OPEN_MAX = 64  # descriptors a request may carry


def main():
    sock = socket.socket(fileno=3)
    os.set_inheritable(3, False)
    while True:
        try:
            msg, fds, _, _ = socket.recv_fds(sock, 1 << 20, OPEN_MAX)
        except ConnectionResetError:
            return
        if not msg:
            return
        path, argv, env, actions, default_signals, umask = marshal.loads(msg)
        file_actions = []
        for action in actions:
            if action[0] == "dup2":
                file_actions.append((os.POSIX_SPAWN_DUP2, fds[action[1]], action[2]))
            elif action[0] == "close":
                file_actions.append((os.POSIX_SPAWN_CLOSE, action[1]))
            else:
                file_actions.append((os.POSIX_SPAWN_OPEN, action[1], action[2], action[3], action[4]))
        old_umask = os.umask(umask)
        try:
            pid = os.posix_spawn(path, argv, env, file_actions=file_actions,
                                 setsigdef=default_signals, setsigmask=[])
        except OSError as e:
            sock.send(marshal.dumps(("error", e.errno)))
            continue
        finally:
            os.umask(old_umask)
            for fd in fds:
                os.close(fd)
        # The pidfd before the wait: the worker's signals can reach no other
        # process that takes the pid after it.
        pidfd = os.pidfd_open(pid)
        socket.send_fds(sock, [marshal.dumps(("pid", pid))], [pidfd])
        os.close(pidfd)
        _, status, ru = os.wait4(pid, 0)
        sock.send(marshal.dumps(("end", status, ru.ru_utime, ru.ru_stime, ru.ru_maxrss)))


if __name__ == "__main__":
    main()
