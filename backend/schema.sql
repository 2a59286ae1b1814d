-- varno team backend: tables, procedures, row-level security, realtime and the avatars bucket.
-- Applies to a hosted Supabase project (SQL editor or `psql`) and to the local stand-in.
-- Safe to run again: every statement checks or replaces what it creates.

-- ---------------------------------------------------------------------------------------
-- Tables
-- Text sizes are bounded further below, in bytes.
-- ---------------------------------------------------------------------------------------

create table if not exists public.teams (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  description text not null default '',
  invite_code text not null unique,
  created_by uuid references auth.users(id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.members (
  team_id uuid not null references public.teams(id) on delete cascade,
  user_id uuid not null references auth.users(id) on delete cascade,
  display_name text not null default '',
  role text not null default 'member' check (role in ('owner', 'member')),
  photo_at timestamptz,
  joined_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (team_id, user_id)
);
create index if not exists members_user_idx on public.members (user_id);

create table if not exists public.presence (
  team_id uuid not null,
  user_id uuid not null,
  state text not null default 'none' check (state in ('team', 'private', 'none')),
  title text,
  folder text,
  status text,
  card_id uuid,
  updated_at timestamptz not null default now(),
  primary key (team_id, user_id),
  foreign key (team_id, user_id) references public.members (team_id, user_id) on delete cascade
);

create table if not exists public.team_folders (
  team_id uuid not null references public.teams(id) on delete cascade,
  name text not null,
  position bigint not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  primary key (team_id, name)
);

create table if not exists public.team_cards (
  id uuid primary key,
  team_id uuid not null references public.teams(id) on delete cascade,
  folder text not null,
  position bigint not null default 0,
  text text not null default '',
  note text not null default '',
  created_at timestamptz not null default now(),
  assignee text,
  ask_from text,
  ask_to text,
  done_by text,
  done_at timestamptz,
  updated_at timestamptz not null default now(),
  deleted_at timestamptz
);
create index if not exists team_cards_team_idx on public.team_cards (team_id) where deleted_at is null;
-- The accounts behind the names above: display names repeat (or read "나"), so whether a person
-- is the reader is told by these. Added to tables made before them.
alter table public.team_cards add column if not exists assignee_id uuid;
alter table public.team_cards add column if not exists ask_from_id uuid;
alter table public.team_cards add column if not exists ask_to_id uuid;
alter table public.team_cards add column if not exists done_by_id uuid;

-- Size bounds. The app cuts texts by user-perceived characters, and one of those may carry
-- any number of combining marks, so a bound in characters could refuse a value the app made.
-- These bounds are in bytes and far above what the app's limits lead to in practice (hundreds
-- of bytes per character); they only stop abuse. Named and replaced here so that running
-- this file again loosens the character-count checks that older versions created.
do $$
declare
  c record;
begin
  for c in select * from (values
      ('teams', 'name', 65536, true), ('teams', 'description', 65536, false),
      ('members', 'display_name', 65536, false),
      ('presence', 'title', 262144, false), ('presence', 'folder', 65536, false), ('presence', 'status', 65536, false),
      ('team_folders', 'name', 65536, true),
      ('team_cards', 'folder', 65536, false), ('team_cards', 'text', 262144, false), ('team_cards', 'note', 4194304, false),
      ('team_cards', 'assignee', 65536, false), ('team_cards', 'ask_from', 65536, false),
      ('team_cards', 'ask_to', 65536, false), ('team_cards', 'done_by', 65536, false))
    as v(tbl, col, max_bytes, non_empty)
  loop
    execute format('alter table public.%I drop constraint if exists %I', c.tbl, c.tbl || '_' || c.col || '_check');
    execute format('alter table public.%I add constraint %I check (octet_length(%I) <= %s%s)',
                   c.tbl, c.tbl || '_' || c.col || '_check', c.col, c.max_bytes,
                   case when c.non_empty then format(' and %I <> %L', c.col, '') else '' end);
  end loop;
end $$;

-- Realtime sends the old row on updates and deletes (only its key columns under row security).
alter table public.members replica identity full;
alter table public.presence replica identity full;
alter table public.team_folders replica identity full;
alter table public.team_cards replica identity full;

-- ---------------------------------------------------------------------------------------
-- updated_at stamps
-- ---------------------------------------------------------------------------------------

create or replace function public.touch_updated_at() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.updated_at := now();
  return new;
end $$;

do $$
declare t text;
begin
  foreach t in array array['teams', 'members', 'presence', 'team_folders', 'team_cards'] loop
    execute format('drop trigger if exists touch_updated_at on public.%I', t);
    execute format('create trigger touch_updated_at before update on public.%I
                    for each row execute function public.touch_updated_at()', t);
  end loop;
end $$;

-- A writer that changes a name without its account (an older app) leaves no stale account
-- beside the new name. The account's own current name in the team is no stale name: it is
-- what a rename of that member writes (below).
create or replace function public.card_person_named(p_team uuid, p_user uuid, p_name text) returns boolean
language sql stable set search_path = '' as $$
  select exists (select 1 from public.members m
                 where m.team_id = p_team and m.user_id = p_user and m.display_name = p_name);
$$;

-- Runs as its owner: the name check reads members whatever the writer may read.
create or replace function public.card_person_ids() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if new.assignee is distinct from old.assignee and new.assignee_id is not distinct from old.assignee_id
     and not public.card_person_named(new.team_id, new.assignee_id, new.assignee) then
    new.assignee_id := null;
  end if;
  if new.ask_from is distinct from old.ask_from and new.ask_from_id is not distinct from old.ask_from_id
     and not public.card_person_named(new.team_id, new.ask_from_id, new.ask_from) then
    new.ask_from_id := null;
  end if;
  if new.ask_to is distinct from old.ask_to and new.ask_to_id is not distinct from old.ask_to_id
     and not public.card_person_named(new.team_id, new.ask_to_id, new.ask_to) then
    new.ask_to_id := null;
  end if;
  if new.done_by is distinct from old.done_by and new.done_by_id is not distinct from old.done_by_id
     and not public.card_person_named(new.team_id, new.done_by_id, new.done_by) then
    new.done_by_id := null;
  end if;
  return new;
end $$;

-- One name per person: a member who renames themselves is renamed on every card of the team
-- that names them by account, so every copy reads the same name in rows, feed and panel.
create or replace function public.member_renamed() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.team_cards set assignee = new.display_name
    where team_id = new.team_id and assignee_id = new.user_id and assignee is distinct from new.display_name;
  update public.team_cards set ask_from = new.display_name
    where team_id = new.team_id and ask_from_id = new.user_id and ask_from is distinct from new.display_name;
  update public.team_cards set ask_to = new.display_name
    where team_id = new.team_id and ask_to_id = new.user_id and ask_to is distinct from new.display_name;
  update public.team_cards set done_by = new.display_name
    where team_id = new.team_id and done_by_id = new.user_id and done_by is distinct from new.display_name;
  return null;
end $$;

revoke all on function public.card_person_named(uuid, uuid, text), public.card_person_ids(),
  public.member_renamed() from public, anon, authenticated;

drop trigger if exists member_renamed on public.members;
create trigger member_renamed after update of display_name on public.members
  for each row when (new.display_name is distinct from old.display_name)
  execute function public.member_renamed();

drop trigger if exists card_person_ids on public.team_cards;
create trigger card_person_ids before update on public.team_cards
  for each row execute function public.card_person_ids();

-- ---------------------------------------------------------------------------------------
-- Helpers for row security. SECURITY DEFINER so that the policies of `members` can ask
-- about membership without recursing into themselves.
-- ---------------------------------------------------------------------------------------

create or replace function public.is_team_member(p_team uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (
    select 1 from public.members m
    where m.team_id = p_team and m.user_id = (select auth.uid())
  )
$$;

-- Invite codes: ten characters without look-alikes (0/O, 1/I/L), from the server's strong
-- random source. Users paste them, sometimes as the tail of a link.
create or replace function public.new_invite_code() returns text
language plpgsql volatile set search_path = '' as $$
declare
  alphabet constant text := 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
  bytes bytea;
  code text;
begin
  loop
    bytes := uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid());
    code := '';
    for i in 0..9 loop
      code := code || substr(alphabet, 1 + (get_byte(bytes, i) % length(alphabet)), 1);
    end loop;
    exit when not exists (select 1 from public.teams t where t.invite_code = code);
  end loop;
  return code;
end $$;

create or replace function public.normalize_invite_code(p_code text) returns text
language sql immutable set search_path = '' as $$
  -- Accept the bare code or a whole invite link ".../j/CODE/?t=..": the last non-empty
  -- path piece, without query or fragment, in upper case.
  select upper(coalesce((
    select piece from unnest(string_to_array(
      split_part(split_part(btrim(coalesce(p_code, ''), E' \t\r\n'), '?', 1), '#', 1), '/'))
      with ordinality as p(piece, n)
    where piece <> '' order by n desc limit 1), ''))
$$;

alter table public.teams alter column invite_code set default public.new_invite_code();

-- ---------------------------------------------------------------------------------------
-- Row-level security
-- ---------------------------------------------------------------------------------------

alter table public.teams enable row level security;
alter table public.members enable row level security;
alter table public.presence enable row level security;
alter table public.team_folders enable row level security;
alter table public.team_cards enable row level security;

-- Nothing for the anonymous role; the signed-in role gets exactly the writes the app makes.
revoke all on public.teams, public.members, public.presence, public.team_folders, public.team_cards from anon, authenticated;
grant select on public.teams to authenticated;
grant update (name, description) on public.teams to authenticated;
grant select, delete on public.members to authenticated;
grant update (display_name, photo_at) on public.members to authenticated;
grant select, insert, update, delete on public.presence to authenticated;
grant select, insert, update on public.team_folders to authenticated;
grant select, insert, update on public.team_cards to authenticated;
grant all on public.teams, public.members, public.presence, public.team_folders, public.team_cards to service_role;

-- The app writes times without a zone, meaning UTC. Pin the API roles' zone so those times are
-- read as UTC whatever the project's default is; the API applies these settings per request.
alter role anon set timezone to 'UTC';
alter role authenticated set timezone to 'UTC';

-- Helpers are not part of the API; only the membership test is needed by the policies.
revoke all on function public.is_team_member(uuid), public.new_invite_code(), public.normalize_invite_code(text),
  public.touch_updated_at() from public, anon, authenticated;
grant execute on function public.is_team_member(uuid) to authenticated, service_role;

drop policy if exists teams_read on public.teams;
create policy teams_read on public.teams for select to authenticated
  using (public.is_team_member(id));

-- Any member may rename the team or change its description; the code and the creator stay.
drop policy if exists teams_update_member on public.teams;
create policy teams_update_member on public.teams for update to authenticated
  using (public.is_team_member(id)) with check (public.is_team_member(id));

drop policy if exists members_read on public.members;
create policy members_read on public.members for select to authenticated
  using (public.is_team_member(team_id));
drop policy if exists members_update_own on public.members;
create policy members_update_own on public.members for update to authenticated
  using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
drop policy if exists members_leave on public.members;
create policy members_leave on public.members for delete to authenticated
  using (user_id = (select auth.uid()));

drop policy if exists presence_read on public.presence;
create policy presence_read on public.presence for select to authenticated
  using (public.is_team_member(team_id));
drop policy if exists presence_insert_own on public.presence;
create policy presence_insert_own on public.presence for insert to authenticated
  with check (user_id = (select auth.uid()) and public.is_team_member(team_id));
drop policy if exists presence_update_own on public.presence;
create policy presence_update_own on public.presence for update to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()) and public.is_team_member(team_id));
drop policy if exists presence_delete_own on public.presence;
create policy presence_delete_own on public.presence for delete to authenticated
  using (user_id = (select auth.uid()));

drop policy if exists folders_read on public.team_folders;
create policy folders_read on public.team_folders for select to authenticated
  using (public.is_team_member(team_id));
drop policy if exists folders_insert on public.team_folders;
create policy folders_insert on public.team_folders for insert to authenticated
  with check (public.is_team_member(team_id));
drop policy if exists folders_update on public.team_folders;
create policy folders_update on public.team_folders for update to authenticated
  using (public.is_team_member(team_id)) with check (public.is_team_member(team_id));

drop policy if exists cards_read on public.team_cards;
create policy cards_read on public.team_cards for select to authenticated
  using (public.is_team_member(team_id));
drop policy if exists cards_insert on public.team_cards;
create policy cards_insert on public.team_cards for insert to authenticated
  with check (public.is_team_member(team_id));
drop policy if exists cards_update on public.team_cards;
create policy cards_update on public.team_cards for update to authenticated
  using (public.is_team_member(team_id)) with check (public.is_team_member(team_id));

-- ---------------------------------------------------------------------------------------
-- Procedures
-- ---------------------------------------------------------------------------------------

-- What an invite code leads to: the team's name and description and its members' names,
-- roles and current card title. Nothing else. Open to callers who are not signed in yet,
-- because the app shows the preview before asking for sign-in; the code is the secret.
create or replace function public.invite_preview(p_code text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  t public.teams;
begin
  select * into t from public.teams where invite_code = public.normalize_invite_code(p_code);
  if not found then
    raise exception 'invite not found';
  end if;
  return jsonb_build_object(
    'name', t.name,
    'description', t.description,
    'count', (select count(*) from public.members m where m.team_id = t.id),
    'members', coalesce((
      select jsonb_agg(jsonb_build_object(
               'name', m.display_name,
               'role', m.role,
               'now', case when p.state = 'team' then p.title end)
             order by m.joined_at, m.user_id)
      from public.members m
      left join public.presence p on p.team_id = m.team_id and p.user_id = m.user_id
      where m.team_id = t.id), '[]'::jsonb));
end $$;

-- The name shown for the caller: the given one, else the part of the address before "@".
create or replace function public.caller_display_name(p_display_name text) returns text
language sql stable security definer set search_path = '' as $$
  select coalesce(
    nullif(btrim(coalesce(p_display_name, ''), E' \t'), ''),
    nullif(split_part(coalesce((select u.email from auth.users u where u.id = (select auth.uid())), ''), '@', 1), ''),
    '')
$$;

create or replace function public.create_team(p_name text, p_display_name text, p_description text default '')
returns public.teams
language plpgsql volatile security definer set search_path = '' as $$
declare
  me uuid := (select auth.uid());
  t public.teams;
begin
  if me is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  if btrim(coalesce(p_name, '')) = '' then
    raise exception 'team name required' using errcode = '22023';
  end if;
  insert into public.teams (name, description, created_by)
  values (p_name, coalesce(p_description, ''), me)
  returning * into t;
  insert into public.members (team_id, user_id, display_name, role)
  values (t.id, me, public.caller_display_name(p_display_name), 'owner');
  return t;
end $$;

create or replace function public.join_team(p_code text, p_display_name text)
returns public.teams
language plpgsql volatile security definer set search_path = '' as $$
declare
  me uuid := (select auth.uid());
  t public.teams;
begin
  if me is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  select * into t from public.teams where invite_code = public.normalize_invite_code(p_code);
  if not found then
    raise exception 'invite not found';
  end if;
  -- Joining again keeps the role and the join time; only the shown name follows the call.
  insert into public.members (team_id, user_id, display_name, role)
  values (t.id, me, public.caller_display_name(p_display_name), 'member')
  on conflict (team_id, user_id) do update set display_name = excluded.display_name;
  return t;
end $$;

revoke all on function public.invite_preview(text), public.create_team(text, text, text),
  public.join_team(text, text), public.caller_display_name(text) from public, anon, authenticated;
grant execute on function public.invite_preview(text), public.create_team(text, text, text),
  public.join_team(text, text) to authenticated, service_role;
grant execute on function public.invite_preview(text) to anon;

-- ---------------------------------------------------------------------------------------
-- Realtime
-- ---------------------------------------------------------------------------------------

do $$
declare t text;
begin
  foreach t in array array['members', 'presence', 'team_folders', 'team_cards'] loop
    if not exists (select 1 from pg_publication_tables
                   where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = t) then
      execute format('alter publication supabase_realtime add table public.%I', t);
    end if;
  end loop;
end $$;

-- ---------------------------------------------------------------------------------------
-- Avatars: one object per user, "<user uuid in lower case>.png"; team-mates may read it.
-- ---------------------------------------------------------------------------------------

insert into storage.buckets (id, name, public) values ('avatars', 'avatars', false)
on conflict (id) do nothing;

drop policy if exists "avatars: read own and team-mates" on storage.objects;
create policy "avatars: read own and team-mates" on storage.objects for select to authenticated
  using (bucket_id = 'avatars' and (
    name = lower((select auth.uid())::text) || '.png'
    or exists (
      select 1 from public.members mine
      join public.members theirs on theirs.team_id = mine.team_id
      where mine.user_id = (select auth.uid())
        and lower(theirs.user_id::text) || '.png' = name)));

drop policy if exists "avatars: upload own" on storage.objects;
create policy "avatars: upload own" on storage.objects for insert to authenticated
  with check (bucket_id = 'avatars' and name = lower((select auth.uid())::text) || '.png');

drop policy if exists "avatars: replace own" on storage.objects;
create policy "avatars: replace own" on storage.objects for update to authenticated
  using (bucket_id = 'avatars' and name = lower((select auth.uid())::text) || '.png')
  with check (bucket_id = 'avatars' and name = lower((select auth.uid())::text) || '.png');

drop policy if exists "avatars: remove own" on storage.objects;
create policy "avatars: remove own" on storage.objects for delete to authenticated
  using (bucket_id = 'avatars' and name = lower((select auth.uid())::text) || '.png');
