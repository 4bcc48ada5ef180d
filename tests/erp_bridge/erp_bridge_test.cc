// The HTTP bridge as the broker and the server reach it: a registry file names the built
// libTQSErpBridge.so for the four component prefixes, with a FakeAdapter's address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "broker/job_sheet_process_result.h"
#include "common/erp/assignments.h"
#include "common/erp/hours_accounting.h"
#include "common/erp/job_sheets.h"
#include "common/error.h"
#include "platform/automation/component_registry.h"
#include "server/download/job_sheets_retrieval.h"
#include "tests/broker/document_test_bed.h"
#include "tests/erp_bridge/fake_adapter.h"
#include "tests/support/error_testing.h"
#include "tests/support/temp_dir.h"

namespace tqs::erp_bridge {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using nlohmann::json;
using test_support::ErrorDescriptionOf;
using test_support::ErrorNumberOf;
using testing::FakeAdapter;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace js = erp::job_sheets;
namespace ha = erp::hours_accounting;
namespace as = erp::assignments;

constexpr std::string_view kPrefixes[] = {
    "Q72dVXRsvordJobSheets.", "Q72dVXRsvordServiceInspections.",
    "TQSRCServiceOrderHoursAccounting.", "Q72dVXRsvordAssignments."};

class ErpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { components_ = Load(Registry(adapter_.Url())); }

  // A registry file serving every prefix by the bridge with `url` and `extra` settings.
  std::string Registry(const std::string& url, const std::string& extra = "") const {
    std::string text = "<components>";
    for (std::string_view prefix : kPrefixes) {
      text += "<component prefix='" + std::string(prefix) + "' library='" + TQS_ERP_BRIDGE_LIBRARY +
              "' idempotencyKeys='true'>";
      text += "<setting key='Url' value='" + url + "'/>";
      text += "<setting key='Authorization' value='Bearer t0ken'/>";
      text += "<setting key='Timeout' value='0.4'/><setting key='Retries' value='2'/>";
      text += "<setting key='RetryDelay' value='0.01'/>" + extra;
      text += "</component>";
    }
    return text + "</components>";
  }

  std::unique_ptr<automation::ComponentRegistry> Load(const std::string& registry) const {
    auto components = std::make_unique<automation::ComponentRegistry>();
    components->LoadFile(folder_.WriteFile("TQSRemoteComponents.xml", registry));
    return components;
  }

  ObjectPtr Create(std::string_view prog_id) const { return components_->Create(prog_id); }

  static Variant Call(const ObjectPtr& object, std::string_view method,
                      std::vector<Variant> args = {}) {
    return object->Invoke(method, args);
  }

  // A job sheet as the broker builds it: order SO1, activity 10 with material line "new-1".
  ObjectPtr JobSheet() const {
    const ObjectPtr details = Create(js::prog_id::kOrderDetails);
    Call(details, js::property::kOrderStatus.set, {Variant("Completed")});
    const ObjectPtr material = Create(js::prog_id::kMaterialData);
    Call(material, js::attribute::kCostLine.set, {Variant("new-1")});
    Call(material, js::property::kEstimatedQuantity.set, {Variant(2.5)});
    const ObjectPtr materials = Create(js::prog_id::kMaterialRequirement);
    Call(materials, js::graph::kMaterialData.add, {Variant(material)});
    const ObjectPtr activity = Create(js::prog_id::kActivityData);
    Call(activity, js::attribute::kActivity.set, {Variant("10")});
    Call(activity, js::graph::kMaterialRequirement.set, {Variant(materials)});
    const ObjectPtr activities = Create(js::prog_id::kActivitiesData);
    Call(activities, js::graph::kActivityData.add, {Variant(activity)});
    const ObjectPtr order = Create(js::prog_id::kServiceOrderData);
    Call(order, js::attribute::kServiceOrder.set, {Variant("SO1")});
    Call(order, js::graph::kOrderDetails.set, {Variant(details)});
    Call(order, js::graph::kActivitiesData.set, {Variant(activities)});
    const ObjectPtr job_sheet = Create(js::prog_id::kIJobSheetForProcess);
    Call(job_sheet, js::graph::kSetServiceOrderData, {Variant(order)});
    return job_sheet;
  }

  // Calls ProcessJobSheet as the broker does, with the idempotency key on the ioState.
  Variant ProcessJobSheet(const std::string& key = "inst-1/42") const {
    const ObjectPtr manager = Create(js::prog_id::kJobSheetsManager);
    const ObjectPtr state = Create(js::prog_id::kIoState);
    Call(state, erp::kSetIdempotencyKey, {Variant(key)});
    Call(manager, js::manager::kInitialize, {Variant("BC-NORTH")});
    return Call(manager, js::manager::kProcessJobSheet,
                {Variant("E1"), Variant(JobSheet()), Variant(std::int16_t{0}), Variant(state),
                 Variant(Create(js::prog_id::kOErrorProcessStructForProcessJobSheet)),
                 Variant(std::int16_t{0})});
  }

  test_support::ScopedTempDir folder_;
  FakeAdapter adapter_;
  std::unique_ptr<automation::ComponentRegistry> components_;
};

// An item of the error structure: identity, outcome and new line number.
json Item(const std::string& attribute, const std::string& id, int result, const std::string& error,
          const std::string& new_line) {
  return {{"properties",
           {{attribute, id},
            {"Result", result},
            {"ErrorDescription", error},
            {"NewLineID", new_line}}}};
}

// What an adapter answers to ProcessJobSheet for SO1: the order rejected, its material line
// stored as line 7.
json ProcessAnswer() {
  json material = Item("CostLineAttribute", "new-1", 0, "", "7");
  json activity = Item("ActivityAttribute", "10", 0, "", "");
  activity["properties"]["MaterialRequirementError"] = {
      {"lists", {{"MaterialError", json::array({material})}}}};
  json order = Item("ServiceOrderAttribute", "SO1", -1, "Quantity <2> & more is too much", "");
  order["lists"] = {{"ActivitiesError", {{{"lists", {{"ActivityError", {activity}}}}}}},
                    {"PaymentsError", {nullptr}}};
  return {{"result",
           {{"class", "Q72dVXRsvordJobSheets.oProcessJobSheet"},
            {"properties",
             {{"OReturnValue", -1},
              {"OErrorProcessStructForProcessJobSheet",
               {{"class", js::prog_id::kOErrorProcessStructForProcessJobSheet},
                {"lists", {{"OrderError", {order}}}}}}}}}}};
}

TEST_F(ErpBridgeTest, ProcessJobSheetSendsTheWholeGraphAndTheBrokerReadsTheAnswer) {
  adapter_.Script({FakeAdapter::AnswerJson(ProcessAnswer())});
  const ObjectPtr output = ProcessJobSheet().AsObject();

  const std::vector<FakeAdapter::Request> requests = adapter_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const FakeAdapter::Request& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/erp");
  EXPECT_EQ(request.Header("idempotency-key"), "inst-1/42");
  EXPECT_EQ(request.Header("authorization"), "Bearer t0ken");
  EXPECT_THAT(request.Header("content-type"), StartsWith("application/json"));
  const json body = request.Json();
  EXPECT_EQ(body["contract"], 1);
  EXPECT_EQ(body["component"], "Q72dVXRsvordJobSheets.");
  EXPECT_EQ(body["class"], js::prog_id::kJobSheetsManager);
  EXPECT_EQ(body["method"], "ProcessJobSheet");
  EXPECT_EQ(body["businessComponent"], "BC-NORTH");
  EXPECT_EQ(body["idempotencyKey"], "inst-1/42");
  const json& arguments = body["arguments"];
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(arguments[0], "E1");
  EXPECT_EQ(arguments[2], 0);
  EXPECT_EQ(arguments[3]["class"], js::prog_id::kIoState);
  EXPECT_EQ(arguments[3]["properties"]["IdempotencyKey"], "inst-1/42");
  EXPECT_EQ(arguments[4]["class"], js::prog_id::kOErrorProcessStructForProcessJobSheet);
  const json& job_sheet = arguments[1];
  EXPECT_EQ(job_sheet["class"], js::prog_id::kIJobSheetForProcess);
  const json& order = job_sheet["properties"]["ServiceOrderData"];
  EXPECT_EQ(order["class"], js::prog_id::kServiceOrderData);
  EXPECT_EQ(order["properties"]["ServiceOrderAttribute"], "SO1");
  EXPECT_EQ(order["properties"]["OrderDetails"]["properties"]["OrderStatus"], "Completed");
  const json& activity = order["properties"]["ActivitiesData"]["lists"]["ActivityData"].at(0);
  EXPECT_EQ(activity["properties"]["ActivityAttribute"], "10");
  const json& material =
      activity["properties"]["MaterialRequirement"]["lists"]["MaterialData"].at(0);
  EXPECT_EQ(material["class"], js::prog_id::kMaterialData);
  EXPECT_EQ(material["properties"]["CostLineAttribute"], "new-1");
  EXPECT_TRUE(material["properties"]["EstimatedQuantity"].is_number_float());
  EXPECT_EQ(material["properties"]["EstimatedQuantity"], 2.5);

  // The broker's reading of the answer: return value, error structure, new line numbers.
  EXPECT_EQ(Call(output, js::process_output::kGetOReturnValue).AsInt32(), -1);
  broker::testing::JobSheetMappingBed bed;
  const broker::JobSheetProcessResult result(bed.window(), bed.log(), bed.settings());
  EXPECT_EQ(result.BuildProcessResult(
                Call(output, js::process_output::kGetOErrorProcessStructForProcessJobSheet)),
            "<jobsheet><serviceorder id='SO1' result='-1' error='Quantity &lt;2&gt; &amp; more "
            "is too much' new='' ><activities><activity id='10' result='0' error='' new='' >"
            "<materials><material lineid='new-1' result='0' error='' new='7' /></materials>    "
            "</activity></activities></serviceorder></jobsheet>");
  EXPECT_EQ(bed.Status(), "");
}

TEST_F(ErpBridgeTest, TransportFailuresAreRetriedWithTheSameKey) {
  adapter_.Script({FakeAdapter::Drop(), FakeAdapter::Answer("busy", 503),
                   FakeAdapter::AnswerJson(ProcessAnswer())});
  const ObjectPtr output = ProcessJobSheet("inst-1/43").AsObject();
  EXPECT_EQ(Call(output, js::process_output::kGetOReturnValue).AsInt32(), -1);

  const std::vector<FakeAdapter::Request> requests = adapter_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const FakeAdapter::Request& request : requests) {
    EXPECT_EQ(request.Header("idempotency-key"), "inst-1/43");
    EXPECT_EQ(request.body, requests[0].body);
  }
}

TEST_F(ErpBridgeTest, FailedExchangesRaiseClearErrors) {
  struct Case {
    std::string name;
    std::vector<FakeAdapter::Reply> replies;
    std::int32_t number;
    std::vector<std::string> description_holds;
    std::size_t requests;
  };
  const std::int32_t generic = error_number::kGenericFailure;
  const std::vector<Case> cases = {
      {"time-out, every attempt",
       {FakeAdapter::Stall(), FakeAdapter::Stall(), FakeAdapter::Stall()},
       generic,
       {"no answer within 400 ms", "3 attempt(s)", "'inst-1/50'", "same idempotency key"},
       3},
      {"connection dropped, every attempt",
       {FakeAdapter::Drop(), FakeAdapter::Drop(), FakeAdapter::Drop()},
       generic,
       {"3 attempt(s)", "may have booked"},
       3},
      {"server error",
       {FakeAdapter::Answer("database down", 500)},
       generic,
       {"answered HTTP 500: database down", "ProcessJobSheet", "'inst-1/50'"},
       1},
      {"not JSON",
       {FakeAdapter::Answer("{not json")},
       generic,
       {"malformed answer: it is not JSON", "{not json"},
       1},
      {"no object", {FakeAdapter::Answer("[1]")}, generic, {"malformed answer"}, 1},
      {"argument out of range",
       {FakeAdapter::Answer(R"({"arguments": {"6": 1}})")},
       generic,
       {"'6', which is no argument position (0 to 5)"},
       1},
      {"array as a value",
       {FakeAdapter::Answer(R"({"result": [1, 2]})")},
       generic,
       {"result: an array is no value"},
       1},
      {"bad date",
       {FakeAdapter::Answer(R"({"result": {"date": "2026-02-30T00:00:00"}})")},
       generic,
       {"yyyy-mm-ddThh:mm:ss"},
       1},
      {"the ERP raises",
       {FakeAdapter::Answer(
           R"({"error": {"number": 3021, "description": "Order SO1 is locked"}})")},
       3021,
       {"Order SO1 is locked"},
       1},
      {"error without a number",
       {FakeAdapter::Answer(R"({"error": {"description": "x"}})")},
       generic,
       {"non-zero 32-bit \"number\""},
       1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    FakeAdapter adapter;
    components_ = Load(Registry(adapter.Url()));
    adapter.Script(each.replies);
    std::optional<std::int32_t> number;
    std::string description;
    try {
      ProcessJobSheet("inst-1/50");
    } catch (const Error& error) {
      number = error.number();
      description = error.description();
    }
    EXPECT_EQ(number, each.number);
    for (const std::string& part : each.description_holds) {
      EXPECT_THAT(description, HasSubstr(part));
    }
    const std::vector<FakeAdapter::Request> requests = adapter.Requests();
    EXPECT_EQ(requests.size(), each.requests);
    for (const FakeAdapter::Request& request : requests) {
      EXPECT_EQ(request.Header("idempotency-key"), "inst-1/50");
    }
  }
}

// A ServiceOrderData entry of the job sheets result.
json JobSheetEntry(const std::string& order_id) {
  return {{"properties",
           {{"ServiceOrderData",
             {{"class", js::prog_id::kServiceOrderData},
              {"properties", {{"ServiceOrderAttribute", order_id}}}}}}}};
}

TEST_F(ErpBridgeTest, TheServerReadsJobSheetsPortionByPortion) {
  const json first = {
      {"arguments", {{"3", 1}}},
      {"result",
       {{"properties",
         {{"OErrorStruct", {{"class", js::prog_id::kOErrorStruct}}},
          {"OJobSheets",
           {{"properties",
             {{"NewJobSheets", {{"lists", {{"JobSheetData", {JobSheetEntry("SO1")}}}}}}}}}},
          {"IoState",
           {{"class", js::prog_id::kIoState},
            {"properties", {{"Cursor", "after-SO1"}, {"CompletedStateAttribute", 0}}}}}}}}}};
  const json second = {
      {"arguments", {{"3", 1}}},
      {"result",
       {{"properties",
         {{"OErrorStruct", json::object()},
          {"OJobSheets",
           {{"properties",
             {{"AdditionJobSheets", {{"lists", {{"JobSheetData", {JobSheetEntry("SO2")}}}}}}}}}},
          {"IoState",
           {{"class", js::prog_id::kIoState},
            {"properties", {{"CompletedStateAttribute", 1}}}}}}}}}};
  adapter_.Script({FakeAdapter::AnswerJson(first), FakeAdapter::AnswerJson(second)});

  Variant job_sheets;
  Variant error_details;
  const bool retrieved = server::download::RetrieveJobSheets(*components_, "E1", "BC-NORTH",
                                                             Create(js::prog_id::kIJobSheets),
                                                             job_sheets, error_details, {});
  ASSERT_TRUE(retrieved) << error_details.DebugString();
  EXPECT_THAT(job_sheets.AsText(), StartsWith("<jobsheets><new>"));
  EXPECT_THAT(job_sheets.AsText(), HasSubstr("SO1"));
  EXPECT_THAT(job_sheets.AsText(), HasSubstr("<append>"));
  EXPECT_THAT(job_sheets.AsText(), HasSubstr("SO2"));

  const std::vector<FakeAdapter::Request> requests = adapter_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const json first_request = requests[0].Json();
  const json second_request = requests[1].Json();
  EXPECT_EQ(first_request["method"], "getJobSheets");
  EXPECT_EQ(first_request["arguments"].size(), 7u);
  EXPECT_EQ(first_request["arguments"][0], "E1");
  EXPECT_EQ(first_request["arguments"][1]["class"], js::prog_id::kIJobSheets);
  EXPECT_EQ(first_request["arguments"][3], 0);
  // The state the adapter handed out comes back with the next portion's request.
  EXPECT_EQ(second_request["arguments"][3], 1);
  EXPECT_EQ(second_request["arguments"][4]["properties"]["Cursor"], "after-SO1");
  // Reads carry a key of their own per call.
  EXPECT_THAT(requests[0].Header("idempotency-key"), StartsWith("call-"));
  EXPECT_NE(requests[0].Header("idempotency-key"), requests[1].Header("idempotency-key"));
}

TEST_F(ErpBridgeTest, HoursLinesUseTheManagersKeyOnce) {
  const json answer = {
      {"result",
       {{"properties",
         {{"KorvoErrorDoc", {{"lists", {{"KorvoErrorStructure", json::array()}}}}},
          {"RecordSet",
           {{"lists",
             {{"ServiceOrderHoursAccounting", {{{"properties", {{"LineNumber", 12}}}}}}}}}}}}}}};
  adapter_.Script({FakeAdapter::AnswerJson(answer), FakeAdapter::AnswerJson(answer)});
  const ObjectPtr manager = Create(ha::prog_id::kServiceOrderHoursAccountingManager);
  const ObjectPtr line = Create(ha::prog_id::kServiceOrderHoursAccounting);
  Call(line, ha::method::kSetEmployee, {Variant("E1")});
  Call(line, ha::method::kSetSpentTime, {Variant(1.5)});
  const ObjectPtr recordset = Create(ha::prog_id::kRecordset);
  Call(recordset, ha::method::kAddServiceOrderHoursAccounting, {Variant(line)});
  Call(manager, ha::method::kInitialize, {Variant("BC-NORTH")});
  Call(manager, ha::method::kSetIdempotencyKey, {Variant("inst-1/7")});

  const ObjectPtr outcome = Call(manager, ha::method::kCreate, {Variant(recordset)}).AsObject();
  const ObjectPtr errors = Call(outcome, ha::method::kGetKorvoErrorDoc).AsObject();
  EXPECT_EQ(Call(errors, ha::method::kSizeKorvoErrorStructure).AsInt32(), 0);
  const ObjectPtr stored = Call(outcome, ha::method::kGetRecordSet).AsObject();
  const ObjectPtr stored_line =
      Call(stored, ha::method::kGetServiceOrderHoursAccountingAt, {Variant(std::int16_t{0})})
          .AsObject();
  EXPECT_EQ(Call(stored_line, ha::method::kGetLineNumber).AsInt32(), 12);

  // A second line without a key of its own is not taken for a repetition of the first: it is
  // not sent at all.
  EXPECT_THAT(ErrorDescriptionOf([&] { Call(manager, ha::method::kCreate, {Variant(recordset)}); }),
              HasSubstr("idempotencyKeys=\"true\""));
  const std::vector<FakeAdapter::Request> requests = adapter_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json body = requests[0].Json();
  EXPECT_EQ(body["component"], "TQSRCServiceOrderHoursAccounting.");
  EXPECT_EQ(body["method"], "Create");
  EXPECT_EQ(body["idempotencyKey"], "inst-1/7");
  const json& sent_line = body["arguments"][0]["lists"]["ServiceOrderHoursAccounting"][0];
  EXPECT_EQ(sent_line["properties"]["Employee"], "E1");
  EXPECT_EQ(sent_line["properties"]["SpentTime"], 1.5);
  EXPECT_EQ(requests[0].Header("idempotency-key"), "inst-1/7");
}

TEST_F(ErpBridgeTest, AssignmentsAreForwardedAndMisuseIsRefused) {
  adapter_.Script({FakeAdapter::Answer(R"({"result": {"properties": {"OReturnValue": 0}}})")});
  const ObjectPtr manager = Create(as::prog_id::kManager);
  // Before Initialize nothing is sent.
  EXPECT_THAT(ErrorDescriptionOf([&] {
                Call(manager, as::method::kUpdateAssignments,
                     {Variant("E1"), Variant(Create(as::prog_id::kIAssignments)), Variant(),
                      Variant(), Variant(std::int32_t{0})});
              }),
              HasSubstr("before Initialize"));
  Call(manager, as::method::kInitialize, {Variant("BC-NORTH")});
  EXPECT_EQ(ErrorNumberOf([&] { Call(manager, as::method::kUpdateAssignments, {Variant("E1")}); }),
            450);
  EXPECT_EQ(ErrorNumberOf([&] { Call(manager, "noSuchMethod"); }), 438);
  // An object the bridge did not make cannot be described.
  class Foreign : public automation::Object {
    Variant Invoke(std::string_view, std::span<Variant>) override { return {}; }
  };
  EXPECT_EQ(ErrorNumberOf([&] {
              Call(manager, as::method::kUpdateAssignments,
                   {Variant("E1"), Variant(ObjectPtr(std::make_shared<Foreign>())), Variant(),
                    Variant(), Variant(std::int32_t{0})});
            }),
            error_number::kTypeMismatch);
  EXPECT_EQ(ErrorNumberOf([&] { Create("Q72dVXRsvordAssignments.NoSuchClass"); }), 429);
  // A key that would break the request's headers.
  const ObjectPtr hours = Create(ha::prog_id::kServiceOrderHoursAccountingManager);
  Call(hours, ha::method::kInitialize, {Variant("BC-NORTH")});
  Call(hours, ha::method::kSetIdempotencyKey, {Variant("inst-1/8\r\nX-Injected: 1")});
  EXPECT_EQ(ErrorNumberOf([&] {
              Call(hours, ha::method::kCreate, {Variant(Create(ha::prog_id::kRecordset))});
            }),
            error_number::kInvalidProcedureCall);
  EXPECT_TRUE(adapter_.Requests().empty());

  const ObjectPtr assignments = Create(as::prog_id::kIAssignments);
  const ObjectPtr order = Create(as::prog_id::kServiceOrderWithOutData);
  Call(order, as::method::kSetServiceOrderID, {Variant("SO1")});
  Call(assignments, as::method::kAddServiceOrderWithOutData, {Variant(order)});
  const ObjectPtr result =
      Call(manager, as::method::kUpdateAssignments,
           {Variant("E1"), Variant(assignments), Variant(Create(as::prog_id::kOAssignments)),
            Variant(Create(as::prog_id::kOEStruct)), Variant(std::int32_t{0})})
          .AsObject();
  EXPECT_EQ(Call(result, as::method::kGetOReturnValue).AsDouble(), 0.0);
  const std::vector<FakeAdapter::Request> requests = adapter_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const json body = requests[0].Json();
  EXPECT_EQ(body["class"], as::prog_id::kManager);
  EXPECT_EQ(
      body["arguments"][1]["lists"]["ServiceOrderWithOutData"][0]["properties"]["ServiceOrderID"],
      "SO1");
}

TEST_F(ErpBridgeTest, RegistryEntriesWithBadSettingsAreRefused) {
  const auto load_error = [&](const std::string& registry) {
    return ErrorDescriptionOf([&] { Load(registry); });
  };
  EXPECT_THAT(load_error("<components><component prefix='Q72dVXRsvordJobSheets.' library='" +
                         std::string(TQS_ERP_BRIDGE_LIBRARY) + "'/></components>"),
              HasSubstr("'Url'"));
  EXPECT_THAT(load_error(Registry("ftp://example.org/erp")), HasSubstr("http:// or https://"));
  EXPECT_THAT(load_error(Registry(adapter_.Url(), "<setting key='Retries' value='many'/>")),
              HasSubstr("'Retries'"));
  EXPECT_THAT(load_error(Registry(adapter_.Url(), "<setting key='ConnectTimeout' value='-1'/>")),
              HasSubstr("'ConnectTimeout'"));
  // Credentials in the address stay out of error texts.
  const auto components = Load(Registry("http://user:secret@127.0.0.1:1/erp"));
  const ObjectPtr manager = components->Create(as::prog_id::kManager);
  Call(manager, as::method::kInitialize, {Variant("BC")});
  const std::string description = ErrorDescriptionOf([&] {
    Call(manager, as::method::kUpdateAssignments,
         {Variant("E1"), Variant(), Variant(), Variant(), Variant(std::int32_t{0})});
  });
  EXPECT_THAT(description, HasSubstr("http://127.0.0.1:1/erp"));
  EXPECT_THAT(description, ::testing::Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace tqs::erp_bridge
