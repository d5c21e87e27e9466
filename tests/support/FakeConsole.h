#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/StreamErrors.h"

namespace quill::test {

// A console that records what is printed and answers prompts from a script;
// when the script runs out it behaves as the end of standard input.
class FakeConsole final : public Console {
 public:
  explicit FakeConsole(std::deque<Text> answers = {}) : answers_(std::move(answers)) {}

  void print(TextView line) override {
    lines.emplace_back(line);
    transcript += Text(line) + u"\n";
  }

  Text prompt(TextView text) override {
    prompts.emplace_back(text);
    transcript += text;
    if (answers_.empty()) {
      throw TStreamReadException();
    }
    if (beforeAnswer) {
      beforeAnswer(answered_);
    }
    ++answered_;
    Text answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  // Runs before each answer is given, with the number of answers given so
  // far: what happens on the network while the user types.
  std::function<void(std::size_t)> beforeAnswer;

  std::vector<Text> lines;
  std::vector<Text> prompts;
  Text transcript;

 private:
  std::deque<Text> answers_;
  std::size_t answered_ = 0;
};

}  // namespace quill::test
