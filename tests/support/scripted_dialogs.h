// A DialogPort for tests: each dialog answers what the test set beforehand
// with setNext...() and records how it was opened, so that no modal box
// ever waits for a person. Without a prepared answer a keypad or the date
// picker is left (false) and the folder chooser is cancelled.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/dialog_port.h"

namespace tovrak::test {

class ScriptedDialogs : public DialogPort {
 public:
  // The next keypad confirms `text`; nullopt: it is left.
  void setNextInput(std::optional<std::string> text) { nextInput_ = std::move(text); }
  void setNextDate(std::optional<DateTime> picked) { nextDate_ = std::move(picked); }
  void setNextFolder(std::string path) { nextFolder_ = std::move(path); }
  // The next question is answered `yes`; unprepared, it is answered no.
  void setNextConfirm(bool yes) { nextConfirm_ = yes; }

  bool ShowInput2(Keypad keypad, std::string& inputText, const std::string& head,
                  const std::string& defaultText) override {
    inputs.push_back({keypad, head, defaultText});
    auto answer = std::exchange(nextInput_, std::nullopt);
    if (!answer) return false;
    inputText = *answer;
    return true;
  }
  bool PickDate(const DateTime& date, DateTime& picked) override {
    pickDates.push_back(date);
    auto answer = std::exchange(nextDate_, std::nullopt);
    if (!answer) return false;
    picked = *answer;
    return true;
  }
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    return std::exchange(nextConfirm_, false);
  }
  void ShowMsg(const std::string& msg, int seconds) override { msgs.push_back({msg, seconds}); }
  std::string BrowseForFolder(const std::string& title) override {
    folderTitles.push_back(title);
    return std::exchange(nextFolder_, std::string());
  }

  struct Input {
    Keypad keypad;
    std::string head, defaultText;
  };
  struct Msg {
    std::string text;
    int seconds;
  };
  std::vector<Input> inputs;
  std::vector<DateTime> pickDates;
  std::vector<Msg> msgs;
  std::vector<std::string> folderTitles;
  std::vector<std::string> questions;

 private:
  std::optional<std::string> nextInput_;
  std::optional<DateTime> nextDate_;
  std::string nextFolder_;
  bool nextConfirm_ = false;
};

}  // namespace tovrak::test
