// The web remote's page: pairs with the code the program shows, then drives the camera through
// /api/command and follows it over the /api/events socket. The token lives in this tab only
// (sessionStorage) and travels only in the Authorization header and the socket's first message.
'use strict';

const $ = (id) => document.getElementById(id);
let token = sessionStorage.getItem('veltrop-token');
let socket = null;
let retryDelay = 1000;
let state = null;
let liveUrl = null;
let pictureUrl = null;
let liveBusy = false;

function showPairing(text) {
  token = null;
  sessionStorage.removeItem('veltrop-token');
  if (socket) socket.close();
  $('remote').hidden = true;
  $('pairing').hidden = false;
  $('pair-message').textContent = text || '';
  $('code').focus();
}

function setLink(on) {
  $('link').textContent = on ? 'connected' : 'offline';
  $('link').className = on ? 'link on' : 'link off';
}

async function api(method, path, body) {
  const options = { method, headers: { Authorization: 'Bearer ' + token } };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  if (response.status === 401) {
    showPairing('The program no longer knows this browser: pair again.');
    throw new Error('unpaired');
  }
  return response;
}

function say(text) { $('message').textContent = text; }

function logEvent(text) {
  const item = document.createElement('li');
  item.textContent = new Date().toLocaleTimeString() + ' ' + text;
  const list = $('events');
  list.prepend(item);
  while (list.children.length > 30) list.lastChild.remove();
}

async function send(command) {
  try {
    const response = await api('POST', '/api/command', { command });
    if (response.status === 202) {
      say('Sent: ' + command);
    } else {
      const answer = await response.json().catch(() => ({}));
      say(command + ': ' + (answer.error || 'refused (' + response.status + ')'));
    }
  } catch (error) {
    if (error.message !== 'unpaired') say('Not sent: the program cannot be reached.');
  }
}

function numberText(value, suffix) {
  return value === null || value === undefined ? 'n/a' : String(value) + (suffix || '');
}

function renderButtons(buttons) {
  const box = $('buttons');
  const key = JSON.stringify(buttons);
  if (box.dataset.key === key) return;
  box.dataset.key = key;
  box.replaceChildren();
  for (const button of buttons) {
    const element = document.createElement('button');
    element.textContent = button.label;
    element.className = button.command === 'TAKE' ? 'big primary' : 'big';
    element.addEventListener('click', () => send(button.command));
    box.append(element);
  }
}

function renderSettings(settings) {
  const box = $('settings');
  const key = JSON.stringify(settings.map((s) => [s.name, s.read_only, s.choices]));
  if (box.dataset.key !== key) {
    box.dataset.key = key;
    box.replaceChildren();
    let group = null;
    for (const setting of settings) {
      if (setting.group && setting.group !== group) {
        group = setting.group;
        const title = document.createElement('div');
        title.className = 'group';
        title.textContent = group;
        box.append(title);
      }
      const row = document.createElement('label');
      row.className = 'setting';
      const name = document.createElement('span');
      name.textContent = setting.label;
      const select = document.createElement('select');
      select.dataset.name = setting.name;
      select.disabled = setting.read_only;
      for (const choice of setting.choices) {
        const option = document.createElement('option');
        option.textContent = choice.label;
        option.value = choice.command;
        select.append(option);
      }
      select.addEventListener('change', () => send(select.value));
      row.append(name, select);
      box.append(row);
    }
  }
  // The current values, unless the user is choosing one right now.
  for (const setting of settings) {
    const select = box.querySelector('select[data-name="' + CSS.escape(setting.name) + '"]');
    if (!select || document.activeElement === select) continue;
    const index = setting.choices.findIndex((c) => c.label === setting.current);
    select.selectedIndex = index;
  }
}

function renderTimeLapse(lapse) {
  $('time-lapse').hidden = !lapse.available;
  if (!lapse.available) return;
  let text = lapse.text;
  if (!text) {
    if (lapse.running) {
      text = 'Time-lapse ' + lapse.taken + (lapse.count ? '/' + lapse.count : '');
      if (lapse.next_in !== null) text += ', next in ' + Math.ceil(lapse.next_in) + ' s';
    } else if (lapse.taken > 0) {
      text = 'Time-lapse ended: ' + lapse.taken + ' taken';
    } else {
      text = 'No time-lapse running';
    }
  }
  $('lapse-progress').textContent = text;
  $('lapse-stop').disabled = !lapse.running;
}

function render(next) {
  state = next;
  $('remote').hidden = false;
  $('pairing').hidden = true;
  $('frames-taken').textContent = numberText(next.frames_taken);
  $('frames-left').textContent = numberText(next.frames_left);
  $('battery').textContent = numberText(next.battery);
  const camera = next.camera;
  $('camera-name').textContent = next.connected
    ? [camera.maker, camera.model, camera.serial].filter((t) => t).join(' · ')
    : 'Camera not available';
  renderButtons(next.buttons);
  renderSettings(next.settings);
  renderTimeLapse(next.time_lapse);
  $('last-picture-name').textContent = next.last_picture || 'None yet';
  $('live-section').hidden = !next.live_view;
  if (next.has_thumbnail && !pictureUrl) loadPicture();
}

async function loadState() {
  const response = await api('GET', '/api/state');
  if (response.ok) render(await response.json());
}

async function loadImage(path, element, previous) {
  const response = await api('GET', path);
  if (response.status !== 200) return previous;
  const url = URL.createObjectURL(await response.blob());
  element.src = url;
  element.hidden = false;
  if (previous) URL.revokeObjectURL(previous);
  return url;
}

async function loadPicture() {
  try {
    pictureUrl = await loadImage('/api/picture', $('last-picture'), pictureUrl);
  } catch (error) { /* the socket's reconnection tells */ }
}

async function loadFrame() {
  if (liveBusy || !$('live-toggle').checked) return;
  liveBusy = true;
  try {
    liveUrl = await loadImage('/api/live', $('live'), liveUrl);
  } catch (error) { /* as above */ }
  liveBusy = false;
}

function describe(event) {
  switch (event.type) {
    case 'command': return event.command + (event.result === null ? '' : event.result === 0 ? ': done' : ': failed (' + event.result + ')');
    case 'saved': return 'Saved ' + event.name;
    case 'download': return event.text;
    case 'error': return 'Error: ' + event.text;
    default: return event.text || '';
  }
}

function connect() {
  if (!token) return;
  const url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/api/events';
  socket = new WebSocket(url);
  socket.addEventListener('open', () => {
    socket.send(JSON.stringify({ token }));
  });
  socket.addEventListener('message', (message) => {
    const event = JSON.parse(message.data);
    if (event.type === 'state') {
      setLink(true);
      retryDelay = 1000;
      render(event.state);
    } else if (event.type === 'frame') {
      loadFrame();
    } else if (event.type === 'picture') {
      loadPicture();
    } else {
      const text = describe(event);
      if (text) logEvent(text);
      if (event.type === 'error') say(event.text);
    }
  });
  socket.addEventListener('close', (event) => {
    setLink(false);
    socket = null;
    if (!token) return;
    if (event.code === 1008 && event.reason === 'wrong token') {
      showPairing('The program no longer knows this browser: pair again.');
      return;
    }
    // Back again: the socket's first message is the whole state.
    setTimeout(connect, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 8000);
  });
}

async function pair(event) {
  event.preventDefault();
  const code = $('code').value.trim();
  let response;
  try {
    response = await fetch('/api/pair', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code }),
    });
  } catch (error) {
    $('pair-message').textContent = 'The program cannot be reached.';
    return;
  }
  const answer = await response.json().catch(() => ({}));
  if (response.status !== 200) {
    $('pair-message').textContent = answer.error || 'Refused (' + response.status + ')';
    return;
  }
  token = answer.token;
  sessionStorage.setItem('veltrop-token', token);
  $('code').value = '';
  try {
    await loadState();
  } catch (error) { return; }
  connect();
}

function start() {
  $('pair-form').addEventListener('submit', pair);
  $('lapse-start').addEventListener('click', () => {
    const count = Number($('count').value);
    send('INTERVAL ' + $('interval').value + (count > 0 ? ' ' + count : ''));
  });
  $('lapse-stop').addEventListener('click', () => send('INTERVAL 0'));
  $('live-toggle').addEventListener('change', () => {
    $('live').hidden = !$('live-toggle').checked;
    loadFrame();
  });
  if (!token) {
    showPairing();
    return;
  }
  loadState().catch(() => {}).finally(connect);
}

start();
