// Start-up and memory of any X11 program, seen from outside and so measured
// the same way for the game, a bare Qt window and other desktop games alike.
//
//   peer_probe [--settle SECONDS] [--cpu SECONDS] [--timeout SECONDS] -- command args...
//
// Runs the command in a process group of its own and prints on stdout:
//   start_ms X      exec to the first pixels drawn into one of its top-level
//                   windows (the first report of the DAMAGE extension)
//   map_ms X        exec to the first top-level window mapped
//   window WxH      the size of the window that was painted
// and, SECONDS after the first pixels (3 by default), of the launched
// process alone (processes it started are not counted):
//   rss_mb Y        its resident size (VmRSS)
//   anon_mb Y       of which anonymous memory (RssAnon: heap, stacks)
//   peak_rss_mb Y   the peak resident size so far (VmHWM)
//   cpu_s Y         with --cpu: the CPU time its threads take in the
//   cpu_wall_s Y    following SECONDS, and those seconds as they passed
// then ends the group: SIGTERM, SIGKILL 2 s later. The command's own stdout
// goes to stderr so that stdout holds only these lines. Nothing painted within
// the time-out (20 s by default), or a command that ends first: a message on
// stderr and exit status 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {
double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The launched process and the group it leads.
class Child {
 public:
  Child() {
    // Orphans of the group come back to us, so that the group can be reaped whole.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &oldMask_);
    fd_ = signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
  }

  int signalFd() const { return fd_; }

  // Forks and execs; false with a message when the command could not be run.
  bool start(char** argv) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0 || (pid_ = fork()) < 0) {
      std::fprintf(stderr, "peer_probe: cannot start %s: %s\n", argv[0], std::strerror(errno));
      return false;
    }
    if (pid_ == 0) {
      setpgid(0, 0);
      sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
      dup2(STDERR_FILENO, STDOUT_FILENO);
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, STDIN_FILENO);
      execvp(argv[0], argv);
      const int e = errno;
      (void)!write(report[1], &e, sizeof e);
      _exit(127);
    }
    setpgid(pid_, pid_);  // whichever of the two runs first
    close(report[1]);
    int e = 0;
    const bool failed = read(report[0], &e, sizeof e) == static_cast<ssize_t>(sizeof e);
    close(report[0]);
    if (failed) {
      std::fprintf(stderr, "peer_probe: cannot run %s: %s\n", argv[0], std::strerror(e));
      reap();
      return false;
    }
    return true;
  }

  // Reaps whatever has ended; true while the launched process runs.
  bool reap() {
    signalfd_siginfo info;
    while (read(fd_, &info, sizeof info) > 0) {
    }
    for (;;) {
      int status = 0;
      const pid_t p = waitpid(-1, &status, WNOHANG);
      if (p <= 0) break;
      if (p == pid_) {
        exited_ = true;
        status_ = status;
      }
    }
    return !exited_;
  }

  bool running() { return reap(); }

  std::string howItEnded() const {
    if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
    if (WIFSIGNALED(status_)) return std::string("was killed by ") + strsignal(WTERMSIG(status_));
    return "ended";
  }

  // A figure of /proc/PID/status in kB ("VmRSS", "RssAnon", "VmHWM"), -1
  // once the process has ended.
  long statusKb(const std::string& key) const {
    if (exited_) return -1;
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind(key + ':', 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
  }

  // Nanoseconds on a CPU, summed over the threads that run now: each
  // thread's own count, which is not rounded to the clock tick.
  double cpuNs() const {
    double ns = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid_) + "/task";
    std::error_code e;
    for (const auto& task : std::filesystem::directory_iterator(tasks, e)) {
      std::ifstream stat(task.path() / "schedstat");
      double run = 0;
      if (stat >> run) ns += run;
    }
    return ns;
  }

  // Waits on SIGCHLD until the given time or until the launched process ends.
  void waitUntil(double deadlineMs) {
    while (running()) {
      const double left = deadlineMs - nowMs();
      if (left <= 0) return;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left) + 1);
    }
  }

  // SIGTERM to the whole group, SIGKILL to what is left 2 s later, and every
  // member reaped. Members that left the group (setsid) are not ours to end.
  void stop() {
    if (pid_ <= 0) return;
    for (const auto& [sig, grace] : {std::pair{SIGTERM, 2000.0}, std::pair{SIGKILL, 5000.0}}) {
      if (kill(-pid_, sig) != 0) break;
      const double deadline = nowMs() + grace;
      for (;;) {
        reap();
        if (kill(-pid_, 0) != 0 && errno == ESRCH) return;
        const double left = deadline - nowMs();
        if (left <= 0) break;
        pollfd p{fd_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left) + 1);
      }
    }
    reap();
    if (kill(-pid_, 0) == 0) std::fprintf(stderr, "peer_probe: process group %d did not end\n", pid_);
  }

 private:
  sigset_t oldMask_{};
  int fd_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = 0;
};

// Top-level windows (children of the root, not override-redirect) and the
// first pixels drawn into any of them.
//
// Each window gets a damage object of its own, made as soon as its creation
// is seen, normally while it is still unmapped, so that nothing drawn into it
// is missed. A program can be quicker than that and map (and even paint) its
// window before the object exists; a damage object then reports the whole
// visible window at once, painted or not, so that report is set aside and
// what such a window had drawn before is read from a damage object on the
// root, which sees every rectangle drawn on the screen since the start.
class Watcher {
 public:
  bool connect() {
    c_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c_)) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "peer_probe: cannot open the display %s\n", display ? display : "(DISPLAY unset)");
      return false;
    }
    fcntl(xcb_get_file_descriptor(c_), F_SETFD, FD_CLOEXEC);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_damage_id);
    if (!ext || !ext->present) {
      std::fprintf(stderr, "peer_probe: the display has no DAMAGE extension\n");
      return false;
    }
    damageEvent_ = ext->first_event + XCB_DAMAGE_NOTIFY;
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_damage_create(c_, xcb_generate_id(c_), root_, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    // a round trip: the server watches before the command starts; what the
    // screen had before is of no interest
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) std::free(ev);
    return true;
  }

  // Reads events until a watched window is painted, the child ends, or the
  // deadline passes; the time painted, or a negative value.
  double waitForPaint(Child& child, double startMs, double deadlineMs) {
    for (;;) {
      while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
        const bool done = handle(ev);
        std::free(ev);
        if (mapMs_ < 0 && anyMapped_) mapMs_ = nowMs() - startMs;
        if (done) return nowMs() - startMs;
      }
      xcb_flush(c_);
      if (xcb_connection_has_error(c_)) {
        std::fprintf(stderr, "peer_probe: lost the display\n");
        return -1;
      }
      if (!child.running()) {
        std::fprintf(stderr, "peer_probe: the command %s before painting a window\n", child.howItEnded().c_str());
        return -1;
      }
      const double left = deadlineMs - nowMs();
      if (left <= 0) {
        std::fprintf(stderr, "peer_probe: %s within %.0f s\n",
                     anyMapped_ ? "a window was mapped but nothing was painted into it" : "no window was mapped",
                     (deadlineMs - startMs) / 1000);
        return -1;
      }
      pollfd p[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {child.signalFd(), POLLIN, 0}};
      poll(p, 2, static_cast<int>(left) + 1);
    }
  }

  double mapMs() const { return mapMs_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The damage objects go with the connection.
  void disconnect() {
    if (c_) xcb_disconnect(c_);
    c_ = nullptr;
  }
  ~Watcher() { disconnect(); }

 private:
  struct Window {
    xcb_damage_damage_t damage = 0;
    bool mapped = false;
    bool late = false;                           // already on screen when its damage object was made
    int x = 0, y = 0, w = 0, h = 0, border = 0;  // on the root
  };

  // The window's state is read and its damage object made in one grab, so
  // that no other client runs in between: the events that carry the
  // sequence number of the creation are then the creation's own report.
  void watch(xcb_window_t w) {
    if (windows_.count(w) || ignored_.count(w)) return;
    const xcb_damage_damage_t damage = xcb_generate_id(c_);
    xcb_grab_server(c_);
    const auto attrCookie = xcb_get_window_attributes(c_, w);
    const auto geomCookie = xcb_get_geometry(c_, w);
    quiet_.insert(xcb_damage_create(c_, damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY).sequence);
    xcb_damage_subtract(c_, damage, XCB_NONE, XCB_NONE);
    xcb_ungrab_server(c_);
    xcb_flush(c_);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c_, attrCookie, nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, geomCookie, nullptr);
    // gone already, input-only (no damage object then) or a popup
    if (!a || !g || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || a->override_redirect) {
      if (a && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) xcb_damage_destroy(c_, damage);
      ignored_.insert(w);
    } else {
      Window& x = windows_[w];
      x.damage = damage;
      x.late = a->map_state != XCB_MAP_STATE_UNMAPPED;
      x.x = g->x;
      x.y = g->y;
      x.w = g->width;
      x.h = g->height;
      x.border = g->border_width;
    }
    std::free(a);
    std::free(g);
  }

  void forget(xcb_window_t w) {
    const auto it = windows_.find(w);
    if (it == windows_.end()) return;
    xcb_damage_destroy(c_, it->second.damage);
    windows_.erase(it);
  }

  // True when the event shows a top-level painted.
  bool handle(xcb_generic_event_t* ev) {
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == 0) return false;  // a window gone before it was watched, or an input-only one
    if (type == XCB_CREATE_NOTIFY) {
      const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
      if (e->parent == root_ && !e->override_redirect) watch(e->window);
    } else if (type == XCB_MAP_NOTIFY) {
      const auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
      if (e->event != root_) return false;
      if (e->override_redirect) {
        forget(e->window);
        ignored_.insert(e->window);
        return false;
      }
      watch(e->window);
      const auto it = windows_.find(e->window);
      if (it != windows_.end()) it->second.mapped = anyMapped_ = true;
    } else if (type == XCB_UNMAP_NOTIFY) {
      const auto it = windows_.find(reinterpret_cast<xcb_unmap_notify_event_t*>(ev)->window);
      if (it != windows_.end()) it->second.mapped = false;
    } else if (type == XCB_CONFIGURE_NOTIFY) {
      const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
      const auto it = windows_.find(e->window);
      if (it == windows_.end()) return false;
      it->second.x = e->x;
      it->second.y = e->y;
      it->second.w = e->width;
      it->second.h = e->height;
      it->second.border = e->border_width;
    } else if (type == XCB_REPARENT_NOTIFY) {
      const auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
      if (e->parent != root_) forget(e->window);
    } else if (type == XCB_DESTROY_NOTIFY) {
      windows_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window);
    } else if (type == damageEvent_) {
      const auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
      if (quiet_.count(ev->full_sequence)) return false;
      if (e->drawable == root_) {
        // only for the windows whose own damage object came too late to see it
        for (const auto& [id, x] : windows_) {
          const int outerW = x.w + 2 * x.border, outerH = x.h + 2 * x.border;
          if (x.late && x.mapped && e->area.x < x.x + outerW && x.x < e->area.x + e->area.width &&
              e->area.y < x.y + outerH && x.y < e->area.y + e->area.height) {
            width_ = x.w;
            height_ = x.h;
            return true;
          }
        }
        return false;
      }
      const auto it = windows_.find(e->drawable);
      if (it == windows_.end()) return false;
      if (!it->second.mapped) {
        // drawn while off screen (backing store): nobody has seen it yet; ask again
        xcb_damage_subtract(c_, e->damage, XCB_NONE, XCB_NONE);
        return false;
      }
      width_ = e->geometry.width;
      height_ = e->geometry.height;
      return true;
    }
    return false;
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::uint8_t damageEvent_ = 0;
  std::map<xcb_window_t, Window> windows_;
  std::set<xcb_window_t> ignored_;
  std::set<std::uint32_t> quiet_;  // sequence numbers of our damage objects' creation
  bool anyMapped_ = false;
  double mapMs_ = -1;
  int width_ = 0, height_ = 0;
};

int usage() {
  std::fprintf(stderr, "usage: peer_probe [--settle SECONDS] [--cpu SECONDS] [--timeout SECONDS] -- command args...\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  double settle = 3, cpu = 0, timeout = 20;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if ((a == "--settle" || a == "--cpu" || a == "--timeout") && i + 1 < argc) {
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      if (*end || v < 0) return usage();
      (a == "--settle" ? settle : a == "--cpu" ? cpu : timeout) = v;
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      break;
    }
  }
  if (i >= argc) return usage();

  Watcher watcher;
  if (!watcher.connect()) return 2;
  Child child;
  const double start = nowMs();
  if (!child.start(argv + i)) return 1;

  const double painted = watcher.waitForPaint(child, start, start + timeout * 1000);
  if (painted < 0) {
    child.stop();
    return 1;
  }
  std::printf("start_ms %.1f\nmap_ms %.1f\nwindow %dx%d\n", painted, watcher.mapMs(), watcher.width(),
              watcher.height());
  std::fflush(stdout);
  watcher.disconnect();

  child.waitUntil(start + painted + settle * 1000);
  const long rss = child.statusKb("VmRSS"), anon = child.statusKb("RssAnon"), peak = child.statusKb("VmHWM");
  double cpuNs = 0, cpuWallMs = 0;
  if (cpu > 0) {
    const double ns0 = child.cpuNs(), t0 = nowMs();
    child.waitUntil(t0 + cpu * 1000);
    cpuNs = child.cpuNs() - ns0;
    cpuWallMs = nowMs() - t0;
  }
  const bool ran = child.running();
  child.stop();
  if (!ran || rss < 0 || anon < 0 || peak < 0) {
    std::fprintf(stderr, "peer_probe: the command %s before it was weighed\n", child.howItEnded().c_str());
    return 1;
  }
  std::printf("rss_mb %.1f\nanon_mb %.1f\npeak_rss_mb %.1f\n", rss / 1024.0, anon / 1024.0, peak / 1024.0);
  if (cpu > 0) std::printf("cpu_s %.6f\ncpu_wall_s %.3f\n", cpuNs * 1e-9, cpuWallMs * 1e-3);
  return 0;
}
