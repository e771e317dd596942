#pragma once
// The services a live engine works through: the composition root hands them over once and the
// engine keeps them under the same names, so the list is written here alone.
namespace quelvo {

class NopayObservedApi;
class NopayController;
class NopayFeed;
class NopayOfferService;
class NopayTunnelStarter;
class NopayNative;
class NopayChecks;
class NopayTrialStore;
class NopayEvents;
class NopayClock;

// Every reference outlives the engine that holds it.
struct NopayLiveCollaborators {
  NopayObservedApi& api;
  NopayController& controller;
  NopayFeed& feed;
  NopayOfferService& offers;
  NopayTunnelStarter& starter;
  NopayNative& native;
  NopayChecks& checks;
  NopayTrialStore& store;
  NopayEvents& events;
  NopayClock& clock;
};

}  // namespace quelvo
