// The service worker of worker-notifications.html: it shows, replaces and
// closes notifications when its page asks, and on a click focuses its page
// and tells it.
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

const tell = async (text) => {
  for (const client of await self.clients.matchAll({ type: 'window', includeUncontrolled: true }))
    client.postMessage(text);
};

self.addEventListener('message', (event) => {
  const ask = event.data;
  event.waitUntil((async () => {
    try {
      if (ask.show) {
        await self.registration.showNotification(ask.show, { tag: ask.tag, body: ask.body });
        await tell(`worker showed ${ask.show}`);
      } else if (ask.close) {
        const shown = await self.registration.getNotifications();
        for (const notification of shown) notification.close();
        await tell(`worker closed ${shown.length}`);
      } else if (ask.burst) {
        const shows = [];
        const long = '长'.repeat(1000);
        for (let i = 0; i < ask.burst; i++)
          shows.push(self.registration.showNotification(`burst ${i} ${long}`, { tag: `burst ${i}`, body: long }));
        await Promise.all(shows);
        await tell(`worker showed ${ask.burst}`);
      }
    } catch (error) {
      await tell(`worker failed ${error.name} ${error.message}`);
    }
  })());
});

self.addEventListener('notificationclick', (event) => {
  const title = event.notification.title;
  event.notification.close();
  event.waitUntil((async () => {
    const [client] = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (client) {
      await client.focus().catch(() => {});
      client.postMessage(`worker clicked ${title}`);
    } else {
      await self.clients.openWindow('worker-notifications.html');
    }
  })());
});
