#pragma once
// The words for stopping work, for the whole project: orvex::stop_token,
// stop_source, stop_callback and jthread, used exactly as the standard's.
// They are the standard library's where it has them (GCC's libstdc++);
// LLVM's libc++ 19, which Apple's toolchains ship a relative of, offers them
// only behind an experimental switch, so there the small implementation
// below stands in. Nothing else in the project names the standard's forms,
// so a build never mixes the two.
//
// The own implementation is always compiled (as orvex::own_stop) so its
// tests run in every build, under the sanitizers too.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <version>

#if defined(__cpp_lib_jthread) && !defined(ORVEX_OWN_STOP_TOKEN)
#include <stop_token>
#define ORVEX_STD_STOP_TOKEN 1
#endif

// The standard's names are kept here on purpose, so the project's own
// naming rules do not apply to this file's declarations.
// NOLINTBEGIN(readability-identifier-naming)
namespace orvex::own_stop {

class stop_token;
class stop_source;

namespace detail {

// One registered callback; linked into its state's list while waiting.
struct callback_node {
  explicit callback_node(void (*run)(callback_node*) noexcept) noexcept : invoke(run) {}
  void (*invoke)(callback_node*) noexcept;
  callback_node* prev = nullptr;
  callback_node* next = nullptr;
  bool listed = false;
};

// Shared by a stop_source, its copies and every token made from them.
class stop_state {
 public:
  bool requested() const noexcept { return requested_.load(std::memory_order_acquire); }
  bool possible() const noexcept { return requested() || sources_.load(std::memory_order_acquire) > 0; }
  void add_source() noexcept { sources_.fetch_add(1, std::memory_order_acq_rel); }
  void remove_source() noexcept { sources_.fetch_sub(1, std::memory_order_acq_rel); }

  // Sets the flag and runs the callbacks, each once, on this thread.
  bool request() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (requested()) return false;
    requested_.store(true, std::memory_order_release);
    requester_ = std::this_thread::get_id();
    while (head_) {
      callback_node* node = head_;
      unlink(node);
      running_ = node;
      lock.unlock();
      node->invoke(node);  // may destroy node: it is not touched again
      lock.lock();
      running_ = nullptr;
      finished_.notify_all();
    }
    return true;
  }

  // False when stop was requested already: the caller then runs the callback itself.
  bool add(callback_node* node) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requested()) return false;
    node->next = head_;
    if (head_) head_->prev = node;
    head_ = node;
    node->listed = true;
    return true;
  }

  // After this the callback neither runs nor is running, unless it is
  // destroying itself from inside its own call.
  void remove(callback_node* node) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (node->listed) {
      unlink(node);
      return;
    }
    if (running_ == node && requester_ != std::this_thread::get_id())
      finished_.wait(lock, [&] { return running_ != node; });
  }

 private:
  void unlink(callback_node* node) {
    if (node->prev)
      node->prev->next = node->next;
    else
      head_ = node->next;
    if (node->next) node->next->prev = node->prev;
    node->prev = node->next = nullptr;
    node->listed = false;
  }

  std::atomic<bool> requested_{false};
  std::atomic<int> sources_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  callback_node* head_ = nullptr;
  callback_node* running_ = nullptr;
  std::thread::id requester_;
};

}  // namespace detail

struct nostopstate_t {
  explicit nostopstate_t() = default;
};
inline constexpr nostopstate_t nostopstate{};

class stop_token {
 public:
  stop_token() noexcept = default;
  bool stop_requested() const noexcept { return state_ && state_->requested(); }
  bool stop_possible() const noexcept { return state_ && state_->possible(); }
  void swap(stop_token& other) noexcept { state_.swap(other.state_); }
  friend bool operator==(const stop_token& a, const stop_token& b) noexcept { return a.state_ == b.state_; }

 private:
  friend class stop_source;
  template <class Callback>
  friend class stop_callback;
  explicit stop_token(std::shared_ptr<detail::stop_state> state) noexcept : state_(std::move(state)) {}
  std::shared_ptr<detail::stop_state> state_;
};

class stop_source {
 public:
  stop_source() : state_(std::make_shared<detail::stop_state>()) { state_->add_source(); }
  explicit stop_source(nostopstate_t) noexcept {}
  stop_source(const stop_source& other) noexcept : state_(other.state_) {
    if (state_) state_->add_source();
  }
  stop_source(stop_source&& other) noexcept : state_(std::move(other.state_)) {}
  stop_source& operator=(const stop_source& other) noexcept {
    if (this != &other) stop_source(other).swap(*this);
    return *this;
  }
  stop_source& operator=(stop_source&& other) noexcept {
    stop_source(std::move(other)).swap(*this);
    return *this;
  }
  ~stop_source() {
    if (state_) state_->remove_source();
  }

  bool request_stop() noexcept { return state_ && state_->request(); }
  stop_token get_token() const noexcept { return stop_token(state_); }
  bool stop_requested() const noexcept { return state_ && state_->requested(); }
  bool stop_possible() const noexcept { return static_cast<bool>(state_); }
  void swap(stop_source& other) noexcept { state_.swap(other.state_); }
  friend bool operator==(const stop_source& a, const stop_source& b) noexcept { return a.state_ == b.state_; }

 private:
  std::shared_ptr<detail::stop_state> state_;
};

template <class Callback>
class stop_callback : private detail::callback_node {
 public:
  using callback_type = Callback;

  template <class C>
  explicit stop_callback(const stop_token& token, C&& callback)
      : callback_node(&run), callback_(std::forward<C>(callback)) {
    attach(token.state_);
  }
  template <class C>
  explicit stop_callback(stop_token&& token, C&& callback)
      : callback_node(&run), callback_(std::forward<C>(callback)) {
    attach(std::move(token.state_));
  }
  ~stop_callback() {
    if (state_) state_->remove(this);
  }
  stop_callback(const stop_callback&) = delete;
  stop_callback& operator=(const stop_callback&) = delete;

 private:
  void attach(std::shared_ptr<detail::stop_state> state) {
    if (!state) return;
    if (state->requested()) {
      callback_();
      return;
    }
    if (state->add(this))
      state_ = std::move(state);
    else
      callback_();
  }
  static void run(detail::callback_node* node) noexcept {
    std::invoke(static_cast<stop_callback*>(node)->callback_);
  }

  Callback callback_;
  std::shared_ptr<detail::stop_state> state_;
};

template <class Callback>
stop_callback(stop_token, Callback) -> stop_callback<Callback>;

// A thread that is asked to stop and joined when it goes away.
class jthread {
 public:
  jthread() noexcept : source_(nostopstate) {}
  template <class F, class... Args,
            class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, jthread>>>
  explicit jthread(F&& f, Args&&... args) {
    if constexpr (std::is_invocable_v<std::decay_t<F>, stop_token, std::decay_t<Args>...>)
      thread_ = std::thread(std::forward<F>(f), source_.get_token(), std::forward<Args>(args)...);
    else
      thread_ = std::thread(std::forward<F>(f), std::forward<Args>(args)...);
  }
  jthread(jthread&& other) noexcept = default;
  jthread& operator=(jthread&& other) noexcept {
    if (this != &other) {
      stop_and_join();
      thread_ = std::move(other.thread_);
      source_ = std::move(other.source_);
    }
    return *this;
  }
  jthread(const jthread&) = delete;
  jthread& operator=(const jthread&) = delete;
  ~jthread() { stop_and_join(); }

  bool joinable() const noexcept { return thread_.joinable(); }
  void join() { thread_.join(); }
  void detach() { thread_.detach(); }
  std::thread::id get_id() const noexcept { return thread_.get_id(); }
  bool request_stop() noexcept { return source_.request_stop(); }
  stop_source get_stop_source() noexcept { return source_; }
  stop_token get_stop_token() const noexcept { return source_.get_token(); }

 private:
  void stop_and_join() {
    if (!thread_.joinable()) return;
    source_.request_stop();
    thread_.join();
  }

  stop_source source_;
  std::thread thread_;
};

}  // namespace orvex::own_stop
// NOLINTEND(readability-identifier-naming)

namespace orvex {

#ifdef ORVEX_STD_STOP_TOKEN
using std::jthread;
using std::nostopstate;
using std::stop_callback;
using std::stop_source;
using std::stop_token;
#else
using own_stop::jthread;
using own_stop::nostopstate;
using own_stop::stop_callback;
using own_stop::stop_source;
using own_stop::stop_token;
#endif

}  // namespace orvex
