/*
 * Carries out the script's host-side commands. Os, Answer, Text and Reads set what the host will
 * do later, when the bridge asks or raises an event. Update and Term work the other way round and
 * call an entry of the bridge at once, writing their action first so that whatever the call causes
 * follows it in the transcript.
 */
#include "tools/formhost/script/host_answers.h"

#include <optional>

#include "ruzid/dde.h"
#include "tools/formhost/shared/words.h"

namespace ruzid::formhost {

bool HostAnswers::Os(const Command& command) {
  host_.SetOsType(static_cast<uint8_t>(command.args[0].number));
  run_.Action(command, "host answers the operating-system type",
              {NumberField("", command.args[0].number)});
  return true;
}

bool HostAnswers::Answer(const Command& command) {
  uint32_t request = static_cast<uint32_t>(command.args[0].number);
  // A refusal has the fixed status 1; otherwise the status comes from the command. A target left
  // out stays empty, which makes the answer apply to targets that have none of their own.
  uint32_t status = command.verbId == Verb::kHostRefuse ? 1 : command.Number("status");
  std::optional<uint32_t> target;
  if (command.Has("target")) {
    target = command.Number("target");
  }
  std::optional<uint32_t> object;
  if (command.Has("object")) {
    object = command.Number("object");
  }
  host_.SetAnswer(request, target, status, object);
  std::vector<Field> fields = {NumberField("status", status)};
  fields.push_back(target ? NumberField("target", *target) : WordsField("target", "any"));
  if (object) {
    fields.push_back(NumberField("object", *object));
  }
  run_.Action(command, "host answers " + std::to_string(request) + " " + HostRequestName(request),
              fields);
  return true;
}

bool HostAnswers::Text(const Command& command) {
  uint32_t target = static_cast<uint32_t>(command.args[0].number);
  host_.SetObjectText(target, command.args[1].text);
  run_.Action(command, "host screen object " + std::to_string(target) + " shows",
              {Unlabelled(TextField("text", command.args[1].text))});
  return true;
}

bool HostAnswers::Reads(const Command& command) {
  // Any word other than "on" switches the reads off.
  forms_.SetHostReads(command.args[0].text == "on");
  run_.Action(command, "host reads stored values of events",
              {WordsField("", command.args[0].text)});
  return true;
}

bool HostAnswers::Update(const Command& command) {
  uint32_t target = static_cast<uint32_t>(command.args[0].number);
  // The new text is stored first, because the default length and the transcript record are both
  // taken from the stored text.
  if (command.Has("text")) {
    host_.SetObjectText(target, command.Text("text"));
  }
  uint32_t length =
      command.Number("length", static_cast<uint32_t>(host_.ObjectText(target).size()));
  uint8_t changeCode = static_cast<uint8_t>(command.Number("code"));
  // The entry registered for this object is preferred. Without one the bridge's entry is called
  // directly, so a script can also try an update nobody registered for.
  RuzidHostEntry entry = host_.UpdateEntry(target);
  bool registered = entry != nullptr;
  if (entry == nullptr) {
    entry = &RUZID0UPDATE;
  }
  run_.Action(command, "host RUZID0UPDATE object " + std::to_string(target),
              {NumberField("code", changeCode), NumberField("length", length),
               TextField("text", host_.ObjectText(target)),
               WordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
  // The two numbers use opposite byte orders. Target 258 becomes 2, 1, 0, 0 with the low byte
  // first, while length 300 becomes 1, 44 with the high byte first.
  uint8_t ref[4] = {static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8),
                    static_cast<uint8_t>(target >> 16), static_cast<uint8_t>(target >> 24)};
  uint8_t lengthBigEndian[2] = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  entry(ref, lengthBigEndian, &changeCode);
  return true;
}

bool HostAnswers::Term(const Command& command) {
  Form& form = host_.Forms()[static_cast<size_t>(host_.FormIndex(command.args[0].text))];
  // Defaults to the ninth and last byte of the form's ownerId.
  uint8_t lastByte = static_cast<uint8_t>(command.Number("last", form.context.ownerId[8]));
  RuzidHostEntry entry = host_.TermEntry();
  bool registered = entry != nullptr;
  if (entry == nullptr) {
    entry = &RUZID0TERM;
  }
  run_.Action(command, "host RUZID0TERM form " + form.name,
              {NumberField("last", lastByte),
               WordsField("", registered ? "(registered)" : "(not registered: called anyway)")});
  entry(&form.context, nullptr, &lastByte);
  // Clears the remembered conversations of all forms, not just of the form named here.
  forms_.ForgetConversations();
  return true;
}

}  // namespace ruzid::formhost
