#include "tools/formhost/script/peer_actions.h"

#include "tools/formhost/script/clipboard_format.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {
namespace {

// The clipboard format a peer's line names, CF_TEXT when it names none.
UINT PeerFormat(const Command& command) {
  return command.Has("format") ? ParseFormat(command.Option("format")).value_or(CF_TEXT) : CF_TEXT;
}

}  // namespace

bool PeerActions::FormatKnown(const Command& command) {
  if (!command.Has("format") || ParseFormat(command.Option("format"))) {
    return true;
  }
  return run_.Fail(
      command,
      "expected a clipboard format (a number from 1 to 65535, or a registered format's "
      "name where the platform has them), found " +
          ShowText(command.Text("format")));
}

bool PeerActions::Run(const Command& command, Step step) {
  if (!FormatKnown(command)) {
    return false;
  }
  Show(command);
  const std::string& name = command.args[0].text;
  peers_.SetFormat(name, PeerFormat(command));
  (this->*step)(command);
  peers_.SetFormat(name, CF_TEXT);
  return true;
}

void PeerActions::Show(const Command& command) {
  std::vector<Field> fields;
  for (size_t i = 1; i < command.args.size(); ++i) {
    fields.push_back(TextField("", command.args[i].text));
  }
  for (const auto& [key, value] : command.options) {
    if (value.type == Value::Type::kText) {
      fields.push_back(TextField(key, value.text));
    } else if (value.text == key) {
      fields.push_back(Unlabelled(WordsField(key, value.text)));  // a flag: its name alone
    } else {
      fields.push_back(WordsField(key, value.text));
    }
  }
  run_.Action(command, "peer " + command.args[0].text + " " + command.verb.substr(5), fields);
}

bool PeerActions::Serve(const Command& command) {
  return peers_.Serve(command.args[0].text, {command.args[1].text, command.Text("topic")});
}

bool PeerActions::SetValue(const Command& command) {
  return peers_.SetValue(command.args[0].text,
                         {command.args[1].text, command.args[2].text, PeerFormat(command)});
}

bool PeerActions::Refuse(const Command& command) {
  // The script's checks let only the words of a refusal through.
  peers_.Refuse(command.args[0].text, RefusalNamed(command.args[1].text).value_or(Refusal::kPoke));
  return true;
}

bool PeerActions::Connect(const Command& command) {
  return peers_.Connect(command.args[0].text, {command.args[1].text, command.args[2].text},
                        command.Has("retry") ? *ParseDuration(command.Text("retry")) : 0);
}

bool PeerActions::Request(const Command& command) {
  return peers_.Request(command.args[0].text, command.args[1].text);
}

bool PeerActions::Poke(const Command& command) {
  return peers_.Poke(command.args[0].text, command.args[1].text, command.args[2].text);
}

bool PeerActions::Execute(const Command& command) {
  return peers_.Execute(command.args[0].text, command.args[1].text);
}

bool PeerActions::Advise(const Command& command) {
  return peers_.Advise(command.args[0].text, command.args[1].text, command.Has("nodata"));
}

bool PeerActions::Unadvise(const Command& command) {
  return peers_.Unadvise(command.args[0].text, command.args[1].text);
}

bool PeerActions::List(const Command& command) {
  auto arg = [&](size_t i) { return i < command.args.size() ? command.args[i].text : ""; };
  return peers_.List(command.args[0].text, {arg(1), arg(2)});
}

bool PeerActions::Block(const Command& command) {
  peers_.Block(command.args[0].text);
  return true;
}

bool PeerActions::Resume(const Command& command) {
  return peers_.Resume(command.args[0].text);
}

bool PeerActions::Disconnect(const Command& command) {
  return peers_.Disconnect(command.args[0].text);
}

bool PeerActions::Unregister(const Command& command) {
  return peers_.Unregister(command.args[0].text);
}

bool PeerActions::End(const Command& command) {
  return peers_.End(command.args[0].text);
}

}  // namespace ruzid::formhost
