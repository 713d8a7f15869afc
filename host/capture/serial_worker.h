// A thread that runs jobs one after another in the order they were posted.
// The capture encodes picture and sound beside the show this way. Each job
// has a cost (the bytes it holds); Post waits while the queued jobs cost more
// than the limit, so a slow encoder holds the show back instead of piling up
// frames. A job that throws (a buffer the system would not give) is handed
// to the worker's failure handler, and the jobs after it run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace kobrix {

class SerialWorker {
 public:
  using FailureHandler = std::function<void(const std::exception&)>;
  // Starting the thread throws std::system_error when the system has none to give.
  SerialWorker(size_t cost_limit, FailureHandler on_failure)
      : limit_(cost_limit), on_failure_(std::move(on_failure)), thread_([this] { Run(); }) {}
  ~SerialWorker() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void Post(std::function<void()> job, size_t cost) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ < limit_; });
    jobs_.push_back({std::move(job), cost});
    queued_ += cost;
    changed_.notify_all();
  }
  // Returns once every job posted so far has run.
  void Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      try {
        job.run();
      } catch (const std::exception& e) {
        on_failure_(e);
      }
      job.run = nullptr;
      lock.lock();
      queued_ -= job.cost;
      busy_ = false;
      changed_.notify_all();
    }
  }

  struct Job {
    std::function<void()> run;
    size_t cost;
  };
  size_t limit_;
  FailureHandler on_failure_;
  size_t queued_ = 0;  // the cost of the jobs waiting and running
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace kobrix
