#pragma once
// Sharing's pages by route and its answers to the neighbours that show what others share with
// this account (the home screen's line, the server settings of a guest service, leaving a share).
namespace quelvo {

class PageRegistry;

void installSharingPages(PageRegistry& pages);
void installSharingNeighbours();
// The referral programme's: called by installSharingNeighbours.
void installReferralNeighbours();

}  // namespace quelvo
