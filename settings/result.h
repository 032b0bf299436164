#pragma once
// The one shape of a result that can fail, used by the ports, the session and
// the jobs: whether it succeeded, was canceled by the user or failed, a
// message for the user and the detail for the log. Canceled is never a
// failure: the user asked for it, so it is reported without an error.
//
// ResultWith<T> carries a value as well, present when the result is ok.

#include <optional>
#include <string>
#include <utility>

enum class ResultStatus {
  Ok,        // done, to its end
  Canceled,  // stopped on the user's request
  Failed,    // an error stopped it: message says which
};

struct Result {
  ResultStatus status = ResultStatus::Ok;
  // For the user: empty when ok; why it stopped otherwise.
  std::string message;
  // For the log: what the user need not read (error numbers, peer bytes);
  // may be empty.
  std::string detail;

  bool IsOk() const { return status == ResultStatus::Ok; }
  bool IsCanceled() const { return status == ResultStatus::Canceled; }
  bool IsFailed() const { return status == ResultStatus::Failed; }

  static Result Success() { return {}; }
  static Result Cancel(std::string message = "canceled by the user") {
    return {ResultStatus::Canceled, std::move(message), {}};
  }
  static Result Failure(std::string message, std::string detail = {}) {
    return {ResultStatus::Failed, std::move(message), std::move(detail)};
  }
};

template <class T>
struct ResultWith {
  Result result;
  std::optional<T> value;  // present when result is ok

  bool IsOk() const { return result.IsOk(); }

  static ResultWith Success(T v) { return {Result::Success(), std::move(v)}; }
  static ResultWith From(Result r) { return {std::move(r), std::nullopt}; }
};
